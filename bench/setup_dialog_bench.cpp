// What the event setup costs a user at 1,000, 10,000 and 100,000 events: opening the setup
// dialog, each of Add, Modify and Delete driven through the real windows (the entry dialog
// typed into and confirmed, the question answered) with events.dat replaced on disk every
// time, their figures without the save's fsyncs, which are reported apart (fsync_ms), that save
// alone with and without its fsync (and its encoding in memory), and the reminder list's
// recompute and refill once the setup dialog has closed.
//
// Every timed command does its whole work and the event count is the same before each one:
// an Add is followed, untimed, by the Delete of what it added, a Delete is preceded by an Add,
// and a Modify switches one event's name back and forth.

#include "core/atomic_file.h"
#include "core/clock.h"
#include "dialogs/init_dlg.h"
#include "dialogs/main_dlg.h"
#include "events/events.h"
#include "gui/modal_answerer.h"
#include "own_dirs.h"
#include "started_program.h"
#include "window/controls.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The time spent in every fsync the program has made: this benchmark is linked with
// --wrap=fsync, so that the program's own calls come here.
double fsync_seconds = 0;

} // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
    const Clock::time_point start = Clock::now();
    const int result = __real_fsync(fd);
    fsync_seconds += Seconds(start, Clock::now());
    return result;
}

namespace {

// One program at a time, kept between the runs of a benchmark at the same count: starting
// one on 100,000 events takes longer than the figures measured on it.
std::unique_ptr<StartedProgram>& Current() {
    static std::unique_ptr<StartedProgram> program;
    return program;
}

StartedProgram& ProgramWith(int count) {
    auto& program = Current();
    if (!program || program->Window()->events->GetItemsInContainer() != count) {
        program.reset();
        ProgramClock::SetToday(TDate(13, 4, 2025));
        program = std::make_unique<StartedProgram>(QUILLANE_MAKE_BIRTHDAYS, count,
                                                   QUILLANE_HOLIDAY_TABLE);
    }
    return *program;
}

struct FileState {
    ino_t inode = 0;
    std::int64_t size = -1;
};

FileState EventsFileState() {
    struct stat st {};
    if (::stat("events.dat", &st) != 0)
        return {};
    return {st.st_ino, static_cast<std::int64_t>(st.st_size)};
}

// The list view that shows a dialog's event list.
QListView* ListViewOf(QWidget* dialog) {
    return dialog->findChild<QListView*>();
}

QLineEdit* NameEdit(QWidget* entry_dialog) {
    return entry_dialog->findChild<QLineEdit*>("id105");
}

// 1. From the Events command to the setup dialog shown with its list laid out: the dialog
// made on the reminder window and run modally, as the reminder window runs it. The clock
// stops when the dialog's event loop has shown it and nothing is left to process; the close
// and the dialog's end are reported apart (close_ms).
void BM_OpenSetupDialog(benchmark::State& state) {
    StartedProgram& program = ProgramWith(static_cast<int>(state.range(0)));
    TInitDlg* window = program.Window();
    const int count = window->events->GetItemsInContainer();
    double close_seconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Clock::time_point shown;
        int rows = -1;
        auto dialog =
            std::make_unique<TMainDlg>(window, "maindialog", window->events, window->ConfigData);
        AnswerNextModal([&](QWidget* w) {
            QApplication::processEvents(); // layout and paint of the first view
            shown = Clock::now();
            if (QListView* view = ListViewOf(w))
                rows = view->model()->rowCount();
            ClickButton(w, "Exit");
        });
        dialog->Execute();
        dialog.reset();
        if (rows != count) {
            state.SkipWithError("the setup list did not show every event");
            break;
        }
        close_seconds += Seconds(shown, Clock::now());
        state.SetIterationTime(Seconds(start, shown));
    }
    state.counters["events"] = count;
    state.counters["close_ms"] =
        benchmark::Counter(close_seconds * 1e3, benchmark::Counter::kAvgIterations);
}

// The setup dialog open on the reminder window for a run of commands: made as a window of its
// own there and shown, so that its buttons can be clicked while the entry dialog runs modally.
//
// The user's part of a command, from the entry dialog or the question being up to its OK or
// Yes (the typing), is added to user_seconds, and the save's fsyncs to fsyncs_seconds: the
// commands' figures leave both out.
struct OpenSetup {
    std::unique_ptr<TMainDlg> dialog;
    TInitDlg* window;
    Events* events;
    double user_seconds = 0;
    double fsyncs_seconds = 0;

    explicit OpenSetup(StartedProgram& program)
        : window(program.Window()), events(program.Window()->events) {
        dialog = std::make_unique<TMainDlg>(window, "maindialog", events, window->ConfigData);
        dialog->Create();
        dialog->Widget()->show();
        QApplication::processEvents();
    }
    ~OpenSetup() {
        ClearModalAnswers();
        dialog.reset();
        QApplication::processEvents();
    }
    OpenSetup(const OpenSetup&) = delete;
    OpenSetup& operator=(const OpenSetup&) = delete;

    QWidget* Widget() const { return dialog->Widget(); }

    // Add: the entry dialog gets a name typed in and OK; the rest are its defaults.
    void Add(const QString& name) {
        AnswerNextModal([this, name](QWidget* w) {
            const Clock::time_point up = Clock::now();
            QTest::keyClicks(NameEdit(w), name);
            user_seconds += Seconds(up, Clock::now());
            ClickButton(w, "OK");
        });
        ClickButton(Widget(), "Add");
    }
    // Modify of the selected line: its name typed over, and OK.
    void Modify(const QString& name) {
        AnswerNextModal([this, name](QWidget* w) {
            const Clock::time_point up = Clock::now();
            QLineEdit* edit = NameEdit(w);
            edit->selectAll();
            QTest::keyClicks(edit, name);
            user_seconds += Seconds(up, Clock::now());
            ClickButton(w, "OK");
        });
        ClickButton(Widget(), "Modify");
    }
    // Delete of the selected line, answering Yes.
    void Delete() {
        AnswerNextMessageBox(IDYES);
        ClickButton(Widget(), "Delete");
    }

    // Runs a command and gives its time without the user's part and the fsyncs.
    template <class Command> double Timed(Command command) {
        const double user_before = user_seconds;
        const double fsync_before = fsync_seconds;
        const Clock::time_point start = Clock::now();
        command();
        const double whole = Seconds(start, Clock::now());
        const double fsyncs = fsync_seconds - fsync_before;
        fsyncs_seconds += fsyncs;
        return whole - (user_seconds - user_before) - fsyncs;
    }
    // Runs a command untimed: its user's part is not reported either.
    template <class Command> void Untimed(Command command) {
        const double user_before = user_seconds;
        command();
        user_seconds = user_before;
    }
};

// Reports a command's figures and checks that the file holds the events as they are.
void Finish(benchmark::State& state, const OpenSetup& setup, bool every_write_seen) {
    const int count = setup.events->GetItemsInContainer();
    state.counters["events"] = count;
    state.counters["file_MB"] = static_cast<double>(EventsFileState().size) / 1e6;
    state.counters["typing_ms"] =
        benchmark::Counter(setup.user_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["fsync_ms"] =
        benchmark::Counter(setup.fsyncs_seconds * 1e3, benchmark::Counter::kAvgIterations);
    if (!every_write_seen)
        state.SkipWithError("events.dat was not replaced by every command");
    else if (EventsFileState().size != static_cast<std::int64_t>(count) * 112)
        state.SkipWithError("events.dat does not hold every event");
    else if (PendingModalAnswers() != 0)
        state.SkipWithError("a dialog that was to be answered never opened");
}

// 2. Add, with the atomic save of events.dat (its fsyncs apart).
void BM_SetupAdd(benchmark::State& state) {
    OpenSetup setup(ProgramWith(static_cast<int>(state.range(0))));
    const int count = setup.events->GetItemsInContainer();
    bool written = true;
    for (auto _ : state) {
        const FileState before = EventsFileState();
        state.SetIterationTime(setup.Timed([&] { setup.Add("Bench Added"); }));
        written = written && EventsFileState().inode != before.inode &&
                  setup.events->GetItemsInContainer() == count + 1;
        setup.Untimed([&] { setup.Delete(); }); // the added line is the selected one
        if (!written || setup.events->GetItemsInContainer() != count)
            break;
    }
    Finish(state, setup, written);
}

// 2. Modify of a line in the middle of the list, its name switched back and forth.
void BM_SetupModify(benchmark::State& state) {
    OpenSetup setup(ProgramWith(static_cast<int>(state.range(0))));
    TListBox* list = setup.dialog->MainListBox;
    list->SetSelIndex(list->GetCount() / 2);
    bool written = true;
    bool renamed = false;
    for (auto _ : state) {
        const FileState before = EventsFileState();
        const QString name = renamed ? "Bench Modified" : "Bench Modified Again";
        state.SetIterationTime(setup.Timed([&] { setup.Modify(name); }));
        renamed = !renamed;
        const std::string line(list->GetString(list->GetSelIndex()));
        written = written && EventsFileState().inode != before.inode &&
                  line.find(name.toStdString()) != std::string::npos;
        if (!written)
            break;
    }
    Finish(state, setup, written);
}

// 2. Delete, answering the question; what it deletes was added just before, untimed.
void BM_SetupDelete(benchmark::State& state) {
    OpenSetup setup(ProgramWith(static_cast<int>(state.range(0))));
    const int count = setup.events->GetItemsInContainer();
    bool written = true;
    for (auto _ : state) {
        setup.Untimed([&] { setup.Add("Bench Deleted"); });
        const FileState before = EventsFileState();
        state.SetIterationTime(setup.Timed([&] { setup.Delete(); }));
        written = written && EventsFileState().inode != before.inode &&
                  setup.events->GetItemsInContainer() == count;
        if (!written)
            break;
    }
    Finish(state, setup, written);
}

// The system calls of a save as they are, with the time spent in fsync added up.
class TimedFsync : public FileWriter {
public:
    int Fsync(int fd) override {
        const Clock::time_point start = Clock::now();
        const int result = FileWriter::Fsync(fd);
        seconds += Seconds(start, Clock::now());
        ++calls;
        return result;
    }
    double seconds = 0;
    int calls = 0;
};

// The same save with its file left unflushed; everything else as it is.
class NoFsync : public FileWriter {
public:
    int Fsync(int) override { return 0; }
};

// 3. The save the commands make (EventsFile::WriteFile through ReplaceFileAtomically), its
// file's fsync timed apart. The directory's fsync after the rename does not pass through the
// writer and is in the whole figure only.
void BM_SaveEvents(benchmark::State& state) {
    Events* events = ProgramWith(static_cast<int>(state.range(0))).Window()->events;
    TimedFsync writer;
    bool written = true;
    for (auto _ : state) {
        const FileState before = EventsFileState();
        written = written && events->eventsfile->WriteFile(events, writer) == 1 &&
                  EventsFileState().inode != before.inode;
    }
    if (!written || writer.calls != static_cast<int>(state.iterations()))
        state.SkipWithError("a save failed or made no single fsync");
    state.counters["events"] = events->GetItemsInContainer();
    state.counters["fsync_ms"] =
        benchmark::Counter(writer.seconds * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_SaveEventsWithoutFsync(benchmark::State& state) {
    Events* events = ProgramWith(static_cast<int>(state.range(0))).Window()->events;
    NoFsync writer;
    bool written = true;
    for (auto _ : state) {
        const FileState before = EventsFileState();
        written = written && events->eventsfile->WriteFile(events, writer) == 1 &&
                  EventsFileState().inode != before.inode;
    }
    if (!written)
        state.SkipWithError("a save failed");
    state.counters["events"] = events->GetItemsInContainer();
}

// The save's first step alone: the list turned into the file's bytes in memory.
void BM_EncodeEvents(benchmark::State& state) {
    Events* events = ProgramWith(static_cast<int>(state.range(0))).Window()->events;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string content = events->eventsfile->Encode(*events);
        bytes = content.size();
        benchmark::DoNotOptimize(content.data());
    }
    if (bytes != static_cast<std::size_t>(events->GetItemsInContainer()) * 112)
        state.SkipWithError("not a record for every event");
    state.counters["events"] = events->GetItemsInContainer();
}

// 4. What the reminder window does once the setup dialog has closed: the events and holidays
// checked again for what is due and the list refilled (as CmEditButton after Execute; the
// Show buttons run the same), then laid out and painted. Argument 2: 0 Show Upcoming, 1 Show
// All.
void BM_RefillAfterSetup(benchmark::State& state) {
    TInitDlg* window = ProgramWith(static_cast<int>(state.range(0))).Window();
    const bool all = state.range(1) != 0;
    window->ShowAllRB->SetCheck(all ? TCheckBox::BF_CHECKED : TCheckBox::BF_UNCHECKED);
    window->ShowSomeRB->SetCheck(all ? TCheckBox::BF_UNCHECKED : TCheckBox::BF_CHECKED);
    for (auto _ : state) {
        window->CmShow();
        QApplication::processEvents();
    }
    state.counters["events"] = window->events->GetItemsInContainer();
    state.counters["lines"] = window->initlistbox->GetCount();
    if (window->show_all != (all ? 1 : 0))
        state.SkipWithError("the window did not switch");
    // Back to the start's Show Upcoming.
    window->ShowAllRB->SetCheck(TCheckBox::BF_UNCHECKED);
    window->ShowSomeRB->SetCheck(TCheckBox::BF_CHECKED);
    window->CmShow();
}

void Counts(benchmark::internal::Benchmark* b) {
    b->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_OpenSetupDialog)->Apply(Counts)->UseManualTime();
BENCHMARK(BM_SetupAdd)->Apply(Counts)->UseManualTime();
BENCHMARK(BM_SetupModify)->Apply(Counts)->UseManualTime();
BENCHMARK(BM_SetupDelete)->Apply(Counts)->UseManualTime();
BENCHMARK(BM_SaveEvents)->Apply(Counts);
BENCHMARK(BM_SaveEventsWithoutFsync)->Apply(Counts);
BENCHMARK(BM_EncodeEvents)->Apply(Counts);
BENCHMARK(BM_RefillAfterSetup)
    ->ArgsProduct({{1'000, 10'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

// The offscreen platform warns of every window it shows that it cannot pass size hints on.
QtMessageHandler previous_handler = nullptr;
void DropSizeHintWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (previous_handler)
        previous_handler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

int main(int argc, char** argv) {
    UseOwnDirs();
    previous_handler = qInstallMessageHandler(DropSizeHintWarnings);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    // The entry dialog and the question are answered as soon as they are up.
    SetModalPollInterval(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Current().reset();
    return 0;
}
