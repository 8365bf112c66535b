#include "shell/quillane.h"

#include "calendar/calendar_folder.h"
#include "core/atomic_file.h"
#include "core/sound_file.h"
#include "dialogs/calendar_folder_dlg.h"
#include "dialogs/common_commands.h"
#include "dialogs/init_dlg.h"
#include "events/events.h"
#include "events/events_merge.h"
#include "holidays/holidays.h"
#include "reminders/due_summary.h"
#include "reminders/startup_load.h"
#include "services/calendar_folder_setting.h"
#include "services/data_dir_watch.h"
#include "services/day_watch.h"
#include "services/notify/desktop_notifier.h"
#include "services/notify/notify_setting.h"
#include "services/single_instance.h"
#include "services/sound/sound.h"
#include "shell/main_frame.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {
constexpr int kNotifyWhenDueMenu = 112;
constexpr int kCalendarFolderMenu = 113;
} // namespace

TquillaneApp::TquillaneApp() : TApplication("Quillane") {}

TquillaneApp::~TquillaneApp() {
    // The hooks reach this object's folder.
    SetEventsSavedHook({});
    SetEventModifiedHook({});
    SetCalendarFolderInUse(nullptr);
}

long TquillaneApp::DayKey(TDate day) {
    const long year = static_cast<long>(day.Year());
    return (year - 1900) * 1000 + (day - TDate(1, 1, static_cast<unsigned>(year)));
}

void TquillaneApp::InitApplication() {
    StartupData data = LoadStartupData();
    eventsfile = std::move(data.eventsfile);
    events = std::move(data.events);
    H = std::move(data.H);
    ConfigData = data.ConfigData;
    old_date_check = DayKey(TDate());
    notify_when_due = NotifyWhenDue();
    // Before the list is first filled: what another program changed in the folder while the
    // window was closed is in it from the start.
    if (const std::string chosen = CalendarFolderSetting(); !chosen.empty()) {
        folder = std::make_unique<CalendarFolder>(chosen);
        SyncCalendarFolder(true);
    }
    if (ConfigData.SoundEnabled) {
        SoundPlayed = 0;
        GetTime(&lcltime);
        initTimeLow = lcltime.ti_hund;
        initTimeHigh = static_cast<std::uint16_t>((lcltime.ti_hund + 40) % 100);
        // Ready by the time the sound is due; not opened for a sound that cannot play (by
        // default the name is empty), which would only cost the start and the end their time.
        if (LooksPlayable(ConfigData.SoundFile))
            OpenSoundDevice();
    } else {
        SoundPlayed = 1;
    }
}

void TquillaneApp::Read_ini() {
    ::Read_ini(&ConfigData);
}

void TquillaneApp::InitMainWindow() {
    ComputeDueItems(events.get(), H.get(), 0);
    FillInitBuffer();
    mainwin = new TInitDlg("INIT_DIALOG", events.get(), &initdata, H.get(), &ConfigData);
    auto* frame = new TMainFrame(nullptr, "Quillane - Main Window", mainwin);
    SetMainWindow(frame);
    frame->SetIconResource("QUILLANE_ICON");
    frame->SetMenuResource("MainMenu");
    data_watch = std::make_unique<DataDirWatch>(
        ".", [this](const std::vector<std::string>& names) { DataDirChanged(names); });
    day_watch = std::make_unique<DayWatch>(nullptr);
    frame->OnCommand(kNotifyWhenDueMenu, [this] { CmNotifyWhenDue(); });
    frame->OnCheckState(kNotifyWhenDueMenu, [this] { return notify_when_due; });
    if (folder)
        UseCalendarFolder(folder->Folder());
    frame->OnCommand(kCalendarFolderMenu, [this] { CmCalendarFolder(); });
    SetEventsSavedHook([this](TWindow*, Events*) { WriteCalendarFolder(); });
    SetEventModifiedHook([this](const Event& before, const Event& after) {
        if (folder)
            folder->Modified(before, after);
    });
}

void TquillaneApp::UseCalendarFolder(const std::string& folder_path) {
    folder_watch.reset();
    folder_pending = false;
    if (folder_path.empty()) {
        SetCalendarFolderInUse(nullptr);
        folder.reset();
        return;
    }
    if (!folder || folder->Folder() != folder_path)
        folder = std::make_unique<CalendarFolder>(folder_path);
    SetCalendarFolderInUse(folder.get());
    folder_watch = std::make_unique<DataDirWatch>(
        folder_path, [this](const std::vector<std::string>&) { folder_pending = true; },
        DataDirWatch::kSettleMs, DataDirWatch::Seen::kPutOrRemoved);
}

void TquillaneApp::CmCalendarFolder() {
    const std::string was = folder ? folder->Folder() : std::string();
    TCalendarFolderDlg dialog(mainwin, was);
    dialog.Execute();
    if (dialog.Folder() == was)
        return;
    UseCalendarFolder(dialog.Folder());
    if (folder && SyncCalendarFolder(true, true) && mainwin)
        mainwin->SendMessage(TInitDlg::kDateChangedMessage, 0, 0);
    TellFolderSummary();
}

namespace {

// Adds what report has to tell to summary, a line apart from what it holds. A step that only
// wrote the folder to match the events tells nothing, unless asked to (the first step in a
// folder the user has just chosen).
void NoteReport(const FolderReport& report, bool tell_writes, std::string* summary) {
    const bool taken = report.added || report.changed || report.removed || report.conflicts ||
                       !report.unholdable.empty() || !report.errors.empty();
    if (!taken && !(tell_writes && !report.Nothing()))
        return;
    const std::string text = FolderSummary(report);
    if (text.empty())
        return;
    if (!summary->empty())
        *summary += '\n';
    *summary += text;
}

} // namespace

bool TquillaneApp::SyncCalendarFolder(bool at_start, bool tell_writes) {
    if (!folder || !events || !eventsfile)
        return false;
    const FolderReport report = at_start ? folder->Start(events.get(), eventsfile.get())
                                         : folder->Sync(events.get(), eventsfile.get());
    NoteReport(report, tell_writes, &folder_summary);
    return report.events_changed;
}

void TquillaneApp::WriteCalendarFolder() {
    if (!folder || !events)
        return;
    NoteReport(folder->WriteFolder(*events), false, &folder_summary);
    // Told at once when the window is up: this follows a save the user made.
    if (MainWindowShown())
        TellFolderSummary();
}

void TquillaneApp::TellFolderSummary() {
    if (folder_summary.empty() || !mainwin)
        return;
    ShowCalendarFolderNotice(mainwin, folder_summary);
    folder_summary.clear();
}

void TquillaneApp::DataDirChanged(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (name == "events.dat" || name == "holidays.dat" || name == "quillane.ini")
            reload_pending = true;
        else if (IsEventsConflictCopy(name))
            conflicts_pending = true;
    }
}

void TquillaneApp::ReloadChangedFiles() {
    // Each compares the file with what it last read or wrote, so the program's own saves
    // change nothing here.
    const bool events_changed = eventsfile->Reload(events.get());
    // Another computer's events.dat reaches the calendar folder as the window's saves do.
    if (events_changed)
        WriteCalendarFolder();
    bool changed = events_changed;
    changed = H->Reload() || changed;
    changed = ::ReloadSettings(&ConfigData) || changed;
    if (changed && mainwin)
        mainwin->SendMessage(TInitDlg::kDateChangedMessage, 0, 0);
    TellRefusedFiles();
}

void TquillaneApp::TellRefusedFiles() {
    if (!mainwin)
        return;
    const std::pair<const char*, const DataFile*> files[] = {
        {"events.dat", eventsfile.get()}, {"holidays.dat", H.get()}, {"quillane.ini", &ConfigData}};
    for (const auto& [name, file] : files) {
        if (!file)
            continue;
        // Once for each refusal, not at every look at the folder.
        const std::string text = RefusedFileText(name, *file);
        std::string& told = told_refusals[name];
        if (text == told)
            continue;
        told = text;
        if (!text.empty())
            mainwin->MessageBox(text.c_str(), "Quillane", MB_OK);
    }
}

void TquillaneApp::OfferConflictCopies() {
    std::vector<std::string> copies;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error))
        if (IsEventsConflictCopy(entry.path().filename().string()))
            copies.push_back(entry.path().filename().string());
    std::sort(copies.begin(), copies.end());
    for (const std::string& name : copies) {
        const FileIdentity identity = IdentifyFile(name.c_str());
        const auto was = offered_copies.find(name);
        if (!identity.present || (was != offered_copies.end() && was->second == identity))
            continue;
        offered_copies[name] = identity;
        std::string theirs;
        if (!eventsfile->ReadOther(name.c_str(), &theirs))
            continue;
        const std::string mine = eventsfile->Encode(*events);
        // Merged before (every event of it is in the list): nothing to offer.
        if (HoldsEventRecords(mine, theirs) || !mainwin)
            continue;
        const std::string text =
            "A sync program has left a conflicting copy of events.dat:\n\n" + name +
            "\n\nMerge its events into events.dat? The copy stays where it is; "
            "you may delete it once its events are merged.";
        if (mainwin->MessageBox(text.c_str(), "Quillane", MB_YESNO) != IDYES)
            continue;
        // Without the version both came from, what both hold is the base: every event of
        // either is kept, and an event changed in one keeps both versions. The list's order
        // first, the copy's events after it.
        const std::string merged =
            MergeEventRecords(CommonEventRecords(mine, theirs), theirs, mine);
        events->Flush();
        eventsfile->Decode(merged, events.get());
        SaveEvents(mainwin, events.get());
        mainwin->SendMessage(TInitDlg::kDateChangedMessage, 0, 0);
    }
}

void TquillaneApp::AnnounceDue(long day) {
    if (!events || !H)
        return; // not loaded yet
    // A day is done once seen, on or off: switching on announces from the next day.
    if (!announced_days.insert(day).second || !notify_when_due)
        return;
    const DueSummary due = MakeDueSummary(*events, *H);
    if (due.summary.empty())
        return;
    if (!notifier)
        notifier = std::make_unique<DesktopNotifier>([this] {
            if (TFrameWindow* frame = GetMainWindow())
                frame->BringToFront();
        });
    notifier->Show(due.summary, due.body);
}

void TquillaneApp::CmNotifyWhenDue() {
    if (SetNotifyWhenDue(!notify_when_due)) {
        notify_when_due = !notify_when_due;
        return;
    }
    const std::string path = NotifySettingsPath();
    char text[300];
    std::snprintf(text, sizeof text, "Problem writing to file : %s",
                  path.empty() ? "quillane/quillane.conf" : path.c_str());
    if (TFrameWindow* frame = GetMainWindow())
        frame->MessageBox(text, "Error", MB_OK);
}

bool TquillaneApp::IdleAction(long idleCount) {
    TApplication::IdleAction(idleCount);
    if (reload_pending) {
        reload_pending = false;
        ReloadChangedFiles();
    }
    if (folder_pending) {
        folder_pending = false;
        if (SyncCalendarFolder(false) && mainwin)
            mainwin->SendMessage(TInitDlg::kDateChangedMessage, 0, 0);
    }
    if (conflicts_pending) {
        conflicts_pending = false;
        // At start too: a data file found but not read is told before anything is offered.
        TellRefusedFiles();
        OfferConflictCopies();
    }
    const long cur_date_check = DayKey(TDate());
    if (cur_date_check != old_date_check) {
        if (mainwin)
            mainwin->SendMessage(TInitDlg::kDateChangedMessage, 0, 0);
        old_date_check = cur_date_check;
    }
    // At start-up once the window is on the screen, so that its first frame never waits for
    // the notification's work; then after each refill for a new date. The day the refill
    // above was for: the clock is read once.
    if (MainWindowShown()) {
        AnnounceDue(cur_date_check);
        TellFolderSummary();
    }
    if (SoundPlayed == 0 && ConfigData.SoundEnabled) {
        GetTime(&lcltime);
        if (SoundDue(initTimeLow, initTimeHigh, lcltime.ti_hund)) {
            // One attempt, heard or not: a file that cannot be played is only reported by
            // the test in the options.
            sndPlaySound(ConfigData.SoundFile, SND_ASYNC | SND_NODEFAULT);
            SoundPlayed = 1;
        }
    }
    // Called again soon only while the sound waits. After that the loop sleeps until a
    // message comes or the date may have changed, and this runs again then.
    return SoundPlayed == 0 && ConfigData.SoundEnabled != 0;
}

void TquillaneApp::FillInitBuffer() {
    FillInitTransfer(*events, *H, &initdata);
}

namespace {

const char kUsage[] =
    "Usage: quillane [--help] [--version]\n"
    "Shows the events and holidays that fall due, kept in the working directory (the\n"
    "launcher quillane-launcher starts it in ~/.local/share/quillane). A second start in the\n"
    "same directory brings the running copy's window to the front.\n";

// Says on stderr what start-up did with saves that a killed copy left half done.
void ReportInterruptedSaves(const std::vector<InterruptedSave>& saves) {
    for (const InterruptedSave& save : saves) {
        const char* what = "";
        switch (save.outcome) {
        case InterruptedSave::Outcome::kCompleted:
            what = "completed an interrupted save of";
            break;
        case InterruptedSave::Outcome::kDiscarded:
            what = "discarded the journal of an interrupted save, as the file has changed:";
            break;
        case InterruptedSave::Outcome::kFailed:
            what = "could not yet complete an interrupted save of";
            break;
        }
        std::fprintf(stderr, "quillane: %s %s\n", what, save.path.c_str());
    }
}

} // namespace

int OwlMain(int argc, char* argv[]) {
    // The program takes no arguments of its own; these two answer and end. Qt's own (such
    // as -platform) still go to Qt.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("quillane " QUILLANE_VERSION "\n", stdout);
            return 0;
        }
    }
    IgnoreFileSizeSignal();
    // One copy per data directory, settled before Qt starts, so a second start is quick.
    SingleInstance instance(QDir::currentPath());
    switch (instance.ClaimDirectory()) {
    case SingleInstance::Claim::kHandedOver:
        return 0;
    case SingleInstance::Claim::kNoAnswer:
        std::fputs("quillane: a copy already running in this directory does not answer\n", stderr);
        return 1;
    case SingleInstance::Claim::kNoLock:
        std::fputs("quillane: no lock in the runtime directory; not checking for another copy\n",
                   stderr);
        break;
    case SingleInstance::Claim::kNoPrivateDir:
        // Never refused for a file another user made: the program runs, unguarded.
        std::fprintf(stderr,
                     "quillane: no directory private to this user for the lock (XDG_RUNTIME_DIR "
                     "unset or not safe, %s not ours); not checking for another copy\n",
                     QFile::encodeName(SingleInstance::FallbackDir()).constData());
        break;
    case SingleInstance::Claim::kFirst:
        // No other copy works here: what dead saves left in the directory can go.
        RemoveStaleTempFiles(".");
        break;
    }
    // Before the data files are read, so that none is read half written.
    ReportInterruptedSaves(CompleteInterruptedSaves());
    QApplication qt(argc, argv);
    TquillaneApp app;
    // Answered from the loop's first turn, once the window is up: a start asking earlier waits
    // its turn, and Qt's start-up has taken the descriptors it needs before peers can.
    QTimer::singleShot(0, &qt, [&instance, &app] {
        instance.Listen([&app] {
            if (TFrameWindow* frame = app.GetMainWindow())
                frame->BringToFront();
        });
    });
    return app.Run();
}
