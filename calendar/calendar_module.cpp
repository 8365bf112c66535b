/*
 * Hands out a constant table of the calendar functions to a caller of the same version.
 */
#include "calendar/calendar_module.h"

namespace {

// Filled by position: keep the order of CalendarModuleApi's fields.
constexpr CalendarModuleApi kApi = {
    kCalendarModuleVersion, ExportCalendar, ImportCalendarFile, ImportSummary, AddImported,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const CalendarModuleApi*
quillane_calendar_module(int version) {
    return version == kCalendarModuleVersion ? &kApi : nullptr;
}
