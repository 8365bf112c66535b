// What a help request costs: the call itself, which must return at once, and the time from
// the request until the help window has painted its topic, the first time (the window made)
// and when it is already open (only the topic changes).

#include "dialogs/init_dlg.h"
#include "help/help.h"
#include "own_dirs.h"
#include "shell/quillane.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// The program started in a directory of its own that holds the help file.
struct Program {
    std::filesystem::path dir;
    std::unique_ptr<TquillaneApp> app;

    Program() {
        char pattern[] = "/tmp/qhelp.XXXXXX";
        dir = ::mkdtemp(pattern);
        std::filesystem::copy_file(QUILLANE_HELP_FILE, dir / "quillane.hlp");
        std::filesystem::current_path(dir);
        app = std::make_unique<TquillaneApp>();
        app->InitApplication();
        app->InitInstance();
        QApplication::processEvents();
    }
    ~Program() {
        WinHelp(nullptr, "quillane.hlp", HELP_QUIT, 0);
        QApplication::processEvents();
        app.reset();
        std::filesystem::current_path("/");
        std::filesystem::remove_all(dir);
    }
    TWindow* Window() const { return app->mainwin; }
};

// Notes when the help window's topic view paints.
class TopicPainted : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && watched->parent() &&
            watched->parent()->objectName() == QLatin1String("topic"))
            painted = true;
        return false;
    }
};

// Runs the loop until the topic view has painted; the time it took, in seconds.
double UntilPainted(TopicPainted& watch, const QElapsedTimer& since) {
    while (!watch.painted) {
        QApplication::processEvents(QEventLoop::AllEvents);
        if (since.elapsed() > 10'000) {
            std::fprintf(stderr, "the help window never painted its topic\n");
            std::exit(1);
        }
    }
    return static_cast<double>(since.nsecsElapsed()) / 1e9;
}

void CloseHelp() {
    WinHelp(nullptr, "quillane.hlp", HELP_QUIT, 0);
    while (HelpWindow())
        QApplication::processEvents();
}

// The request alone, with the window open: what the asking dialog waits for.
void BM_HelpRequestReturns(benchmark::State& state) {
    Program program;
    WinHelp(program.Window(), "quillane.hlp", HELP_INDEX, 0);
    QApplication::processEvents();
    unsigned long context = 2;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        WinHelp(program.Window(), "quillane.hlp", HELP_CONTEXT, context);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        context = context == 2 ? 6 : 2;
        QApplication::processEvents(); // served outside the timing
    }
}
// A fixed count: each request is timed in microseconds but served for milliseconds after,
// so a count set by the timed part alone would run for hours.
BENCHMARK(BM_HelpRequestReturns)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// From the request to the topic painted in a new help window.
void BM_FirstTopicShown(benchmark::State& state) {
    Program program;
    TopicPainted watch;
    qApp->installEventFilter(&watch);
    for (auto _ : state) {
        CloseHelp();
        watch.painted = false;
        QElapsedTimer since;
        since.start();
        WinHelp(program.Window(), "quillane.hlp", HELP_CONTEXT, 2);
        state.SetIterationTime(UntilPainted(watch, since));
    }
    qApp->removeEventFilter(&watch);
}
BENCHMARK(BM_FirstTopicShown)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the request to the new topic painted in the open help window.
void BM_NextTopicShown(benchmark::State& state) {
    Program program;
    TopicPainted watch;
    WinHelp(program.Window(), "quillane.hlp", HELP_INDEX, 0);
    qApp->installEventFilter(&watch);
    QElapsedTimer opened;
    opened.start();
    UntilPainted(watch, opened);
    unsigned long context = 2;
    for (auto _ : state) {
        watch.painted = false;
        QElapsedTimer since;
        since.start();
        WinHelp(program.Window(), "quillane.hlp", HELP_CONTEXT, context);
        state.SetIterationTime(UntilPainted(watch, since));
        context = context == 2 ? 6 : 2;
    }
    qApp->removeEventFilter(&watch);
}
BENCHMARK(BM_NextTopicShown)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the request to the topic painted in the open help window, for a help file whose topic
// holds hundreds of thousands of one kind of markup (cut by the help to what opens at once).
void BM_EnormousTopicShown(benchmark::State& state) {
    const char* const kinds[] = {"links", "table rows", "list items", "spans"};
    const char* const pieces[] = {"[a](b) ", "|a|b|\n", "- a\n", "**b** "};
    Program program;
    std::string body = state.range(0) == 1 ? "| a | b |\n|---|---|\n" : "";
    for (int i = 0; i < 300'000; ++i)
        body += pieces[state.range(0)];
    {
        std::ofstream out(program.dir / "quillane.hlp");
        out << "<!-- topic index -->\n# Contents\n\n[Long](topic:2)\n<!-- topic 2 -->\n# Long\n\n"
            << body << "\n";
    }
    state.SetLabel(kinds[state.range(0)]);
    TopicPainted watch;
    WinHelp(program.Window(), "quillane.hlp", HELP_INDEX, 0);
    qApp->installEventFilter(&watch);
    QElapsedTimer opened;
    opened.start();
    UntilPainted(watch, opened);
    for (auto _ : state) {
        watch.painted = false;
        QElapsedTimer since;
        since.start();
        WinHelp(program.Window(), "quillane.hlp", HELP_CONTEXT, 2);
        state.SetIterationTime(UntilPainted(watch, since));
        WinHelp(program.Window(), "quillane.hlp", HELP_INDEX, 0);
        watch.painted = false;
        UntilPainted(watch, since);
    }
    qApp->removeEventFilter(&watch);
}
BENCHMARK(BM_EnormousTopicShown)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first help window of a fresh process, fonts and all: milliseconds from the request to
// the topic painted. One process each.
double ColdFirstTopicMs() {
    Program program;
    TopicPainted watch;
    qApp->installEventFilter(&watch);
    QElapsedTimer since;
    since.start();
    WinHelp(program.Window(), "quillane.hlp", HELP_CONTEXT, 2);
    const double seconds = UntilPainted(watch, since);
    qApp->removeEventFilter(&watch);
    return seconds * 1000;
}

} // namespace

int main(int argc, char** argv) {
    UseOwnDirs();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--cold-first-topic") == 0) {
        std::printf("%.1f\n", ColdFirstTopicMs());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
