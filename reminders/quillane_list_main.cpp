// quillane-list: prints, from a terminal, the reminder list that the program's window shows.

#include "calendar/calendar_exchange.h"
#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/cp1252.h"
#include "core/crt.h"
#include "core/xdg_dirs.h"
#include "events/events.h"
#include "holidays/holidays.h"
#include "reminders/reminder_list.h"
#include "reminders/startup_load.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kUsage[] =
    "Usage: quillane-list [--all] [--date YYYY-MM-DD] [--dir DIR]\n"
    "       quillane-list --ics [--years N] [--date YYYY-MM-DD] [--dir DIR]\n"
    "       quillane-list --import FILE [--write] [--dir DIR]\n"
    "Prints the reminder list of the events and holidays in DIR (default: the working\n"
    "directory, or the launcher's $XDG_DATA_HOME/quillane when the working directory\n"
    "holds none of the data files): on a terminal in the window's columns, else\n"
    "tab-separated.\n"
    "  --all              list every enabled item, as Show All does\n"
    "  --date YYYY-MM-DD  compute as if that day were today\n"
    "  --dir DIR          read the data files in DIR\n"
    "  --ics              print the events and holidays as an iCalendar file\n"
    "  --years N          list movable holidays for N years (default 10)\n"
    "  --import FILE      show what an iCalendar (.ics) or vCard (.vcf) file would add\n"
    "  --write            add it to events.dat\n"
    "  --help             show this text\n"
    "  --version          show the version\n";

// The files the window reads from its working directory.
constexpr const char* kDataFiles[] = {"events.dat", "holidays.dat", "quillane.ini"};

// Whether the working directory holds any of them, of whatever kind: one that is there but
// cannot be read is still this directory's, and is listed as the window would read it.
bool HoldsDataFiles() {
    struct stat st;
    for (const char* file : kDataFiles)
        if (::lstat(file, &st) == 0)
            return true;
    return false;
}

// The data directory quillane-launcher starts the window in: $XDG_DATA_HOME/quillane, by
// default ~/.local/share/quillane (an empty or relative value counts as unset, as in the
// launcher). Empty when there is no home to find it in.
std::string LauncherDataDir() {
    const std::string data = XdgBaseDir(XdgDir::kData);
    return data.empty() ? data : data + "/quillane";
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "quillane-list: %s\n", message.c_str());
    return 2;
}

bool ParseYears(std::string_view text, int* years) {
    if (text.empty() || text.size() > 3)
        return false;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > kMaxExportYears)
        return false;
    *years = n;
    return true;
}

// YYYY-MM-DD with a year the date type holds; false for anything else.
bool ParseDate(std::string_view text, TDate* out) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    unsigned parts[3] = {};
    const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            parts[p] = parts[p] * 10 + static_cast<unsigned>(text[i] - '0');
        }
    if (parts[0] < TDate::kMinYear)
        return false;
    *out = TDate(parts[2], parts[1], parts[0]);
    return out->IsValid();
}

// What the calendar options ask for.
struct CalendarRequest {
    bool ics = false;
    int years = kDefaultExportYears;
    bool years_given = false;
    std::string import_path; // absolute: --dir changes the working directory
    bool write = false;
};

// A data file found but not read (too large, a link another user could have made) is said
// on stderr: the list goes on without it.
void TellRefusedFiles(const StartupData& data) {
    const std::pair<const char*, const DataFile*> files[] = {{"events.dat", data.eventsfile.get()},
                                                             {"holidays.dat", data.H.get()},
                                                             {"quillane.ini", &data.ConfigData}};
    for (const auto& [name, file] : files)
        if (file->problem == DataFileProblem::kTooLarge ||
            file->problem == DataFileProblem::kLinkRefused)
            std::fprintf(stderr, "quillane-list: %s %s; not read\n", name,
                         DataFileProblemText(file->problem));
}

int ExportIcs(const CalendarRequest& request) {
    const StartupData data = LoadStartupData();
    TellRefusedFiles(data);
    const std::string text = ExportCalendar(*data.events, *data.H, TDate(), request.years, nullptr);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// Prints what the file would add; with --write adds it and saves events.dat once.
int ImportFile(const CalendarRequest& request) {
    const StartupData data = LoadStartupData();
    TellRefusedFiles(data);
    ImportResult result = ImportCalendarFile(request.import_path.c_str(), *data.events);
    if (!result.error.empty()) {
        std::fprintf(stderr, "quillane-list: %s: %s\n", request.import_path.c_str(),
                     result.error.c_str());
        return 1;
    }
    // Every new event is told below as a line of its own, for scripts: the summary names none.
    std::string out = ImportSummary(result, 0) + '\n';
    for (const auto& event : result.added) {
        char line[96];
        const char* kind = event->once ? "once" : event->monthly ? "monthly" : "yearly";
        if (event->monthly)
            std::snprintf(line, sizeof line, "add\t--/%02u/----\t%s\t", event->Day, kind);
        else if (event->year_blank)
            std::snprintf(line, sizeof line, "add\t%02u/%02u/----\t%s\t", event->Month, event->Day,
                          kind);
        else
            std::snprintf(line, sizeof line, "add\t%02u/%02u/%04u\t%s\t", event->Month, event->Day,
                          event->Year, kind);
        out += line + Cp1252ToUtf8(TextOf(event->type)) + '\t' + Cp1252ToUtf8(TextOf(event->name)) +
               '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (!request.write || result.added.empty())
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;

    EventsFile& file = *data.eventsfile;
    if (SaveWasInterrupted("events.dat"))
        return Fail("a save of events.dat was cut short; start quillane once to complete it "
                    "before adding to it");
    if (file.write_refused)
        return Fail(std::string("events.dat ") + DataFileProblemText(file.problem) +
                    ", so it is not changed");
    const int added = AddImported(&result, data.events.get());
    if (!file.WriteFile(data.events.get()))
        return Fail(std::string("events.dat was not changed: ") +
                    (DataFileProblemText(file.problem)
                         ? std::string("it ") + DataFileProblemText(file.problem)
                     : file.write_error ? std::strerror(file.write_error)
                                        : "the save failed"));
    std::fprintf(stdout, "%d event%s added to events.dat\n", added, added == 1 ? "" : "s");
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// The calendar options, apart from the list's: true when arg was one of them (or its value
// was missing or bad, with *status set).
bool TakeCalendarOption(std::string_view arg, bool inline_value,
                        const std::function<bool()>& take_value, std::string_view* value,
                        CalendarRequest* request, int* status) {
    if ((arg == "--ics" || arg == "--write") && inline_value)
        return false;
    if (arg == "--ics") {
        request->ics = true;
    } else if (arg == "--write") {
        request->write = true;
    } else if (arg == "--years") {
        if (!take_value())
            *status = Fail("--years needs a number of years");
        else if (!ParseYears(*value, &request->years))
            *status = Fail("not a number of years (1 to 100): " + std::string(*value));
        request->years_given = true;
    } else if (arg == "--import") {
        if (!take_value() || value->empty())
            *status = Fail("--import needs a file");
        else
            request->import_path = std::filesystem::absolute(std::string(*value)).string();
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    // A reader that has gone (`quillane-list --import F --write | head -1`) makes the writes
    // to standard output fail, and the status says so; the signal would end the program
    // wherever it is, before the import's save when the summary outgrows stdout's buffer.
    std::signal(SIGPIPE, SIG_IGN);
    int showall = 0;
    const char* dir = nullptr;
    CalendarRequest calendar;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        const auto eq = arg.find('=');
        const bool inline_value = arg.starts_with("--") && eq != std::string_view::npos;
        if (inline_value) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        const auto take_value = [&]() -> bool {
            if (inline_value)
                return true;
            if (i + 1 >= argc)
                return false;
            value = argv[++i];
            return true;
        };
        if (arg == "--help" && !inline_value) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version" && !inline_value) {
            std::fputs("quillane-list " QUILLANE_VERSION "\n", stdout);
            return 0;
        } else if (arg == "--all" && !inline_value) {
            showall = 1;
        } else if (arg == "--date") {
            TDate day = TDate::FromJulnum(0);
            if (!take_value())
                return Fail("--date needs a date (YYYY-MM-DD)");
            if (!ParseDate(value, &day))
                return Fail("not a date (YYYY-MM-DD): " + std::string(value));
            ProgramClock::SetToday(day);
        } else if (arg == "--dir") {
            if (!take_value())
                return Fail("--dir needs a directory");
            dir = value.data();
        } else if (TakeCalendarOption(arg, inline_value, take_value, &value, &calendar, &status)) {
            if (status != 0)
                return status;
        } else {
            return Fail("unknown option: " + std::string(argv[i]) + " (see --help)");
        }
    }
    if (calendar.ics && !calendar.import_path.empty())
        return Fail("--ics and --import do not go together");
    if (calendar.years_given && !calendar.ics)
        return Fail("--years goes with --ics");
    if (calendar.write && calendar.import_path.empty())
        return Fail("--write goes with --import");
    if (dir && ::chdir(dir) != 0)
        return Fail(std::string("cannot use directory ") + dir + ": " + std::strerror(errno));
    // Run from elsewhere, it lists the data directory the window is started in; a list of
    // nothing but the date line says so, since a mistyped directory looks just like it.
    std::string searched = dir ? dir : "the working directory";
    if (!dir && !HoldsDataFiles()) {
        // One that cannot be entered (not made yet) leaves the working directory, as empty,
        // and the reason is told with the rest.
        if (const std::string data = LauncherDataDir(); !data.empty()) {
            searched += " or in " + data;
            if (::chdir(data.c_str()) != 0)
                searched += std::string(" (") + std::strerror(errno) + ")";
        }
    }
    if (!HoldsDataFiles())
        std::fprintf(stderr,
                     "quillane-list: no data files (events.dat, holidays.dat, quillane.ini) in "
                     "%s\n",
                     searched.c_str());
    if (!TDate().IsValid())
        return Fail("today's date is outside the calendar the program holds");

    // Completing a save cut short is the window's work at its start; the list only says why
    // its lines may be wrong until then.
    for (const char* file : kDataFiles)
        if (SaveWasInterrupted(file))
            std::fprintf(stderr,
                         "quillane-list: a save of %s was cut short; listing it as it is "
                         "(the window completes the save at its next start)\n",
                         file);
    if (calendar.ics)
        return ExportIcs(calendar);
    if (!calendar.import_path.empty())
        return ImportFile(calendar);

    // What the program does at start-up, without writing anything.
    const StartupData data = LoadStartupData();
    TellRefusedFiles(data);
    ComputeDueItems(data.events.get(), data.H.get(), showall);

    TListBox list;
    FillReminderList(*data.events, *data.H, &list);
    // A terminal shows the columns as the window does; a pipe or a file gets the lines as
    // they are, for other programs.
    const bool columns = ::isatty(STDOUT_FILENO) == 1;
    std::string out;
    // Written a block at a time, so that a long list is not held a second time as text.
    for (int i = 0; i < list.GetCount(); ++i) {
        out += columns ? Cp1252ToUtf8(ExpandReminderTabs(list.GetString(i)))
                       : Cp1252ToUtf8(list.GetString(i));
        out += '\n';
        if (out.size() >= 65536 || i + 1 == list.GetCount()) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
