// quillane-list: prints, from a terminal, the reminder list that the program's window shows.

#include "calendar/calendar_exchange.h"
#include "calendar/calendar_folder.h"
#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/cp1252.h"
#include "core/crt.h"
#include "core/list_box.h"
#include "core/xdg_dirs.h"
#include "events/events.h"
#include "holidays/holidays.h"
#include "reminders/reminder_list.h"
#include "reminders/startup_load.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <getopt.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kUsage[] =
    "Usage: quillane-list [--all] [--date YYYY-MM-DD] [--dir DIR]\n"
    "       quillane-list --ics [--years N] [--date YYYY-MM-DD] [--dir DIR]\n"
    "       quillane-list --import FILE [--write] [--folder DIR] [--dir DIR]\n"
    "       quillane-list --sync-folder [--folder DIR] [--date YYYY-MM-DD] [--dir DIR]\n"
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
    "  --sync-folder      bring the calendar folder and events.dat in step both ways\n"
    "  --folder DIR       the calendar folder (default: Setup's, in quillane.conf)\n"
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
    bool sync_folder = false;
    std::string folder; // --folder, absolute
};

// The calendar folder that a save of events.dat keeps in step: --folder, else Setup's.
std::string FolderFor(const CalendarRequest& request) {
    return request.folder.empty() ? ConfiguredCalendarFolder() : request.folder;
}

// Tells what a step of the calendar folder did; false when something went wrong.
bool TellFolderStep(const FolderReport& report, bool quiet_when_nothing) {
    const std::string summary = FolderSummary(report);
    if (summary.empty()) {
        if (!quiet_when_nothing)
            std::fputs("The calendar folder and events.dat are in step.\n", stdout);
    } else {
        std::fwrite(summary.data(), 1, summary.size(), stdout);
        std::fputc('\n', stdout);
    }
    for (const std::string& error : report.errors)
        std::fprintf(stderr, "quillane-list: %s\n", error.c_str());
    return report.errors.empty();
}

// A data file found but not read (too large, a link another user could have made) is said
// on stderr: the list goes on without it.
void TellRefused(const char* name, DataFileProblem problem) {
    if (problem == DataFileProblem::kTooLarge || problem == DataFileProblem::kLinkRefused)
        std::fprintf(stderr, "quillane-list: %s %s; not read\n", name,
                     DataFileProblemText(problem));
}

void TellRefusedFiles(const StartupData& data) {
    TellRefused("events.dat", data.eventsfile->problem);
    TellRefused("holidays.dat", data.H->problem);
    TellRefused("quillane.ini", data.ConfigData.problem);
}

int ExportIcs(const CalendarRequest& request) {
    const StartupData data = LoadStartupData();
    TellRefusedFiles(data);
    // Written as it is made: the text of 100,000 events is some 30 MB.
    const bool written =
        WriteCalendar(*data.events, *data.H, TDate(), request.years, [](std::string_view piece) {
            return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
        });
    return written && std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// Prints what the file would add; with --write adds it and saves events.dat once.
int ImportFile(const CalendarRequest& request) {
    const StartupData data = LoadStartupData();
    TellRefusedFiles(data);
    // An item whose UID the program wrote into the calendar folder updates its event.
    const std::string folder = FolderFor(request);
    const std::vector<KnownUid> known =
        folder.empty() ? std::vector<KnownUid>() : KnownFolderUids(folder);
    ImportResult result = ImportCalendarFile(request.import_path.c_str(), *data.events, &known);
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
    for (const ImportUpdate& update : result.updated) {
        Event before;
        EventsFile::DecodeRecord(reinterpret_cast<const unsigned char*>(update.record.data()),
                                 &before);
        out += "update\t" + Cp1252ToUtf8(TextOf(before.name)) + '\t' +
               Cp1252ToUtf8(TextOf(update.event->name)) + '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (!request.write || (result.added.empty() && result.updated.empty()))
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;

    EventsFile& file = *data.eventsfile;
    if (SaveWasInterrupted("events.dat"))
        return Fail("a save of events.dat was cut short; start quillane once to complete it "
                    "before adding to it");
    if (file.write_refused)
        return Fail(std::string("events.dat ") + DataFileProblemText(file.problem) +
                    ", so it is not changed");
    std::unique_ptr<CalendarFolder> calendar;
    if (!folder.empty()) {
        calendar = std::make_unique<CalendarFolder>(folder);
        calendar->Imported(result); // the updated events keep their UIDs
    }
    const int updated = static_cast<int>(result.updated.size());
    const int added = AddImported(&result, data.events.get());
    if (!file.WriteFile(data.events.get()))
        return Fail(std::string("events.dat was not changed: ") +
                    (DataFileProblemText(file.problem)
                         ? std::string("it ") + DataFileProblemText(file.problem)
                     : file.write_error ? std::strerror(file.write_error)
                                        : "the save failed"));
    std::fprintf(stdout, "%d event%s added to events.dat\n", added, added == 1 ? "" : "s");
    if (updated > 0)
        std::fprintf(stdout, "%d event%s updated in events.dat\n", updated,
                     updated == 1 ? "" : "s");
    // After every save of events.dat, the calendar folder follows.
    const bool folder_ok = !calendar || TellFolderStep(calendar->WriteFolder(*data.events), true);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) && folder_ok ? 0 : 1;
}

// One step of the calendar folder both ways: what other programs did to it goes into
// events.dat (through its save and merge), then the folder is made to match the events.
int SyncFolder(const CalendarRequest& request) {
    const std::string folder = FolderFor(request);
    if (folder.empty())
        return Fail("no calendar folder: choose one in Setup, Calendar Folder, or name one "
                    "with --folder");
    const StartupData data = LoadStartupData();
    TellRefusedFiles(data);
    EventsFile& file = *data.eventsfile;
    if (SaveWasInterrupted("events.dat"))
        return Fail("a save of events.dat was cut short; start quillane once to complete it "
                    "before changing it");
    if (file.write_refused)
        return Fail(std::string("events.dat ") + DataFileProblemText(file.problem) +
                    ", so it is not changed");
    CalendarFolder calendar(folder);
    const bool ok = TellFolderStep(calendar.Sync(data.events.get(), &file), false);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) && ok ? 0 : 1;
}

// The listed lines end to end in one buffer, each found by where it starts: a line's own
// allocation would cost more than its text.
class LineStore {
public:
    void Add(std::string_view line) {
        spans_.push_back(
            {static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(line.size())});
        text_ += line;
    }
    // In the order of the window's sorted list: by CompareListText, equal lines as added.
    void Sort() {
        std::stable_sort(spans_.begin(), spans_.end(), [this](const Span& a, const Span& b) {
            return CompareListText(Line(a), Line(b)) < 0;
        });
    }
    std::size_t Count() const { return spans_.size(); }
    std::string_view operator[](std::size_t i) const { return Line(spans_[i]); }

private:
    struct Span {
        std::uint32_t start, size;
    };
    std::string_view Line(const Span& span) const {
        return std::string_view(text_).substr(span.start, span.size);
    }
    std::string text_;
    std::vector<Span> spans_;
};

// Prints the reminder list: the window's lines, sorted as its list box sorts them. The events
// file is gone through a block of records at a time and only the lines that are listed are
// kept, so that a long file costs neither its bytes nor an event object a record.
int PrintList(int showall) {
    const TDate today;
    LineStore lines;
    char buffer[200];
    const DataFileProblem events_problem =
        StreamEventsFile("events.dat", EventsFile::kMaxRecords, [&](Event* event) {
            CheckDate(event, today, showall);
            if (event->show_event)
                lines.Add(std::string_view(buffer, event->MakeString(buffer, sizeof buffer)));
        });
    // As the start-up load, after the events: the holidays, then the settings.
    HolidayClass holidays;
    ConfigDataStruct config;
    Read_ini(&config);
    TellRefused("events.dat", events_problem);
    TellRefused("holidays.dat", holidays.problem);
    TellRefused("quillane.ini", config.problem);
    holidays.CheckDates(showall);
    // After the events' lines, as in the window's fill, so that equal lines sort alike.
    for (const std::string& line : MakeReminderLines(Events(), holidays, today))
        lines.Add(line);
    lines.Sort();

    // A terminal shows the columns as the window does; a pipe or a file gets the lines as
    // they are, for other programs.
    const bool columns = ::isatty(STDOUT_FILENO) == 1;
    std::string out;
    // Written a block at a time, so that a long list is not held a second time as text.
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        out += columns ? Cp1252ToUtf8(ExpandReminderTabs(lines[i])) : Cp1252ToUtf8(lines[i]);
        out += '\n';
        if (out.size() >= 65536 || i + 1 == lines.Count()) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// What the options ask for.
struct Options {
    int showall = 0;
    const char* dir = nullptr;
    CalendarRequest calendar;
};

enum OptionId {
    kAll = 256,
    kDate,
    kDir,
    kIcs,
    kYears,
    kImport,
    kWrite,
    kSyncFolder,
    kFolder,
    kHelp,
    kVersion
};

constexpr option kOptions[] = {
    {"all", no_argument, nullptr, kAll},
    {"date", required_argument, nullptr, kDate},
    {"dir", required_argument, nullptr, kDir},
    {"ics", no_argument, nullptr, kIcs},
    {"years", required_argument, nullptr, kYears},
    {"import", required_argument, nullptr, kImport},
    {"write", no_argument, nullptr, kWrite},
    {"sync-folder", no_argument, nullptr, kSyncFolder},
    {"folder", required_argument, nullptr, kFolder},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The option as written, without an inline value: "--date" of "--date=1995-03-15".
std::string_view OptionName(const char* arg) {
    const std::string_view text = arg;
    return text.substr(0, text.find('='));
}

// Whether arg names the option whole: an abbreviation ("--al") is no option here.
bool NamesWhole(const char* arg, int id) {
    for (const option& o : kOptions)
        if (o.val == id)
            return OptionName(arg) == std::string("--") + o.name;
    return false;
}

std::string Unknown(const char* arg) {
    return "unknown option: " + std::string(arg) + " (see --help)";
}

// Reads the options in order. -1 to go on; else the exit status (help, version, or 2 after a
// bad option or value, told on stderr).
int ParseOptions(int argc, char** argv, Options* options) {
    opterr = 0;
    CalendarRequest& calendar = options->calendar;
    for (;;) {
        const int current = optind;
        // '+': the first word that is no option ends the options; ':' tells a missing value.
        const int id = getopt_long(argc, argv, "+:", kOptions, nullptr);
        if (id == -1) {
            // getopt takes "--" as the end of the options; here it is an option unknown.
            if (optind > current && current < argc && std::strcmp(argv[current], "--") == 0)
                return Fail(Unknown(argv[current]));
            if (optind < argc)
                return Fail(Unknown(argv[optind]));
            return -1;
        }
        if (id == '?' || !NamesWhole(argv[current], id == ':' ? optopt : id))
            return Fail(Unknown(argv[current]));
        const std::string_view value = optarg ? optarg : "";
        switch (id == ':' ? -optopt : id) {
        case kHelp:
            std::fputs(kUsage, stdout);
            return 0;
        case kVersion:
            std::fputs("quillane-list " QUILLANE_VERSION "\n", stdout);
            return 0;
        case kAll:
            options->showall = 1;
            break;
        case -kDate:
            return Fail("--date needs a date (YYYY-MM-DD)");
        case kDate: {
            TDate day = TDate::FromJulnum(0);
            if (!ParseDate(value, &day))
                return Fail("not a date (YYYY-MM-DD): " + std::string(value));
            ProgramClock::SetToday(day);
            break;
        }
        case -kDir:
            return Fail("--dir needs a directory");
        case kDir:
            options->dir = optarg;
            break;
        case kIcs:
            calendar.ics = true;
            break;
        case kWrite:
            calendar.write = true;
            break;
        case -kYears:
            return Fail("--years needs a number of years");
        case kYears:
            if (!ParseYears(value, &calendar.years))
                return Fail("not a number of years (1 to 100): " + std::string(value));
            calendar.years_given = true;
            break;
        case kSyncFolder:
            calendar.sync_folder = true;
            break;
        case -kFolder:
            return Fail("--folder needs a directory");
        case kFolder:
            if (value.empty())
                return Fail("--folder needs a directory");
            calendar.folder = std::filesystem::absolute(std::string(value)).lexically_normal();
            break;
        case -kImport:
            return Fail("--import needs a file");
        case kImport:
            if (value.empty())
                return Fail("--import needs a file");
            calendar.import_path = std::filesystem::absolute(std::string(value)).string();
            break;
        default:
            return Fail(Unknown(argv[current]));
        }
    }
}

// Options that do not go together.
int CheckCombination(const CalendarRequest& calendar) {
    if (calendar.ics && !calendar.import_path.empty())
        return Fail("--ics and --import do not go together");
    if (calendar.years_given && !calendar.ics)
        return Fail("--years goes with --ics");
    if (calendar.write && calendar.import_path.empty())
        return Fail("--write goes with --import");
    if (calendar.sync_folder && (calendar.ics || !calendar.import_path.empty()))
        return Fail("--sync-folder goes with neither --ics nor --import");
    if (!calendar.folder.empty() && !calendar.sync_folder && calendar.import_path.empty())
        return Fail("--folder goes with --sync-folder or --import");
    return -1;
}

// Enters the data directory (dir, else the working directory, else the launcher's), and
// tells on stderr what may make the lines wrong. -1 to go on, else the exit status.
int EnterDataDir(const char* dir) {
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
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    // A reader that has gone (`quillane-list --import F --write | head -1`) makes the writes
    // to standard output fail, and the status says so; the signal would end the program
    // wherever it is, before the import's save when the summary outgrows stdout's buffer.
    std::signal(SIGPIPE, SIG_IGN);
    Options options;
    if (const int status = ParseOptions(argc, argv, &options); status >= 0)
        return status;
    if (const int status = CheckCombination(options.calendar); status >= 0)
        return status;
    if (const int status = EnterDataDir(options.dir); status >= 0)
        return status;
    if (options.calendar.ics)
        return ExportIcs(options.calendar);
    if (!options.calendar.import_path.empty())
        return ImportFile(options.calendar);
    if (options.calendar.sync_folder)
        return SyncFolder(options.calendar);
    return PrintList(options.showall);
}
