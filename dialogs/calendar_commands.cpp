#include "dialogs/calendar_commands.h"

#include "calendar/calendar_exchange.h"
#include "calendar/calendar_folder.h"
#include "core/atomic_file.h"
#include "core/cp1252.h"
#include "dialogs/common_commands.h"
#include "events/events.h"
#include "window/file_dialog.h"
#include "window/window.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A summary can name thousands of items; a message box shows the first of them.
constexpr int kMostSummaryLines = 20;
// And an item's name can be as long as the file: a message box shows the start of a line
// (laying out a line of megabytes would keep the window busy for seconds).
constexpr std::size_t kMostLineCharacters = 160;

// Message boxes take the program's cp1252 text; a character it lacks (a name the import
// refused for that reason) is shown as '?'.
std::string ForMessageBox(std::string_view utf8) {
    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c = 0;
        if (!DecodeUtf8Char(utf8, &pos, &c)) {
            ++pos;
            out += '?';
            continue;
        }
        const int byte = Cp1252ByteOf(c);
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

std::string FirstLines(const std::string& text) {
    std::string out;
    int lines = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (++lines > kMostSummaryLines + 1) {
            // The lines left, the last of them ended by the text's end or by a newline.
            const auto rest =
                std::count(text.begin() + static_cast<std::ptrdiff_t>(pos), text.end(), '\n') +
                (text.back() == '\n' ? 0 : 1);
            out += "... and " + std::to_string(rest) + " more.";
            break;
        }
        out.append(text, pos, next - pos);
        pos = next;
    }
    return out;
}

// The text (cp1252) with each line longer than a message box should show cut, marked "...".
std::string CutLongLines(const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        if (end - pos > kMostLineCharacters)
            out.append(text, pos, kMostLineCharacters - 3).append("...");
        else
            out.append(text, pos, end - pos);
        if (end < text.size())
            out += '\n';
        pos = end + 1;
    }
    return out;
}

} // namespace

void ExportCalendarCommand(TWindow* owner, const Events& events, HolidayClass* holidays) {
    const std::string path =
        AskFileName(owner, "Export Calendar", "Calendars (*.ics)", true, "quillane.ics");
    if (path.empty())
        return;
    ExportCounts counts;
    const std::string text =
        ExportCalendar(events, *holidays, TDate(), kDefaultExportYears, &counts);
    if (!ReplaceFileAtomically(path, text)) {
        const std::string message =
            "The calendar could not be written: " + std::string(std::strerror(errno)) + ".";
        owner->MessageBox(message.c_str(), "Export Calendar", MB_OK);
        return;
    }
    char written[96];
    std::snprintf(written, sizeof written, "Exported %d event%s and %d holiday%s to ",
                  counts.events, counts.events == 1 ? "" : "s", counts.holidays,
                  counts.holidays == 1 ? "" : "s");
    const std::size_t slash = path.rfind('/');
    const std::string message =
        written + ForMessageBox(slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    owner->MessageBox(message.c_str(), "Quillane", MB_OK);
}

bool ImportCalendarCommand(TWindow* owner, Events* events, CalendarFolder* folder) {
    const std::string path = AskFileName(
        owner, "Import Calendar",
        "Calendars and contacts (*.ics *.vcf);;Calendars (*.ics);;Contacts (*.vcf);;All files (*)",
        false);
    if (path.empty())
        return false;
    const std::vector<KnownUid> known = folder ? folder->KnownUids() : std::vector<KnownUid>();
    ImportResult result = ImportCalendarFile(path.c_str(), *events, &known);
    std::string summary =
        CutLongLines(ForMessageBox(FirstLines(ImportSummary(result, kSummaryListedAdds))));
    if (!result.error.empty() || (result.added.empty() && result.updated.empty())) {
        owner->MessageBox(summary.c_str(), "Import Calendar", MB_OK);
        return false;
    }
    summary += result.updated.empty() ? "\n\nAdd the new events?"
               : result.added.empty() ? "\n\nUpdate the changed events?"
                                      : "\n\nAdd the new events and update the changed ones?";
    if (owner->MessageBox(summary.c_str(), "Import Calendar", MB_YESNO) != IDYES)
        return false;
    if (events->eventsfile && events->eventsfile->write_refused) {
        owner->MessageBox("File : events.dat exists but cannot be read, so it will not be "
                          "changed.",
                          "Import Calendar", MB_OK);
        return false;
    }
    if (folder)
        folder->Imported(result); // the updated events keep their UIDs
    AddImported(&result, events);
    SaveEvents(owner, events);
    return true;
}
