// File, Import Calendar... in the window with a 4 MB file (as large as one item may be), on
// a program holding 1,000 events: the time from Open in the file dialog to the summary on the
// screen, which the window spends in the import, and (close_ms) from No to the command's end.
// The shapes: one long property line in iCalendar (0) and in vCard (1), and the file full of
// yearly events (2, about 26,000), of contacts (3, about 60,000) or of monthly meetings in a
// time zone, each with an alarm (4, about 12,000).

#include "core/clock.h"
#include "events/events.h"
#include "gui/modal_answerer.h"
#include "started_program.h"
#include "window/frame_window.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Decides both the wrapper in Envelope and the file's extension in BM_ImportInWindow, so a new
// vCard shape has to be added here for the two to agree.
bool IsVcard(int shape) {
    return shape == 1 || shape == 3;
}

// The zone that shape 4's items name in their TZID. Each DTSTART is itself the last Sunday its
// rule gives for 1970: 25 October and 29 March.
constexpr char kBerlin[] = "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
                           "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                           "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                           "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
                           "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\n"
                           "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
                           "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n"
                           "END:VTIMEZONE\r\n";

// vCards follow one another without a wrapper, so they come back unchanged; events get one
// VCALENDAR around them all, with the zone ahead of the items that refer to it.
std::string Envelope(int shape, const std::string& items) {
    if (IsVcard(shape))
        return items;
    return std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n") +
           (shape == 4 ? kBerlin : "") + items + "END:VCALENDAR\r\n";
}

// A file of the shape, just under 4 MB.
std::string FileOfShape(int shape) {
    const std::size_t limit = 4 * 1024 * 1024 - 64; // an item may be 4 MB
    if (shape < 2) {
        const std::string item = shape == 0 ? "BEGIN:VEVENT\r\nUID:1\r\nDTSTART;VALUE=DATE:"
                                              "20270101\r\nSUMMARY:\r\nEND:VEVENT\r\n"
                                            : "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\r\nBDAY:"
                                              "19600320\r\nEND:VCARD\r\n";
        std::string text = Envelope(shape, item);
        // The offset lands just past the colon, 8 characters for "SUMMARY:" and 3 for "FN:", so
        // the filler becomes the property's value. Its length is what the finished envelope leaves
        // free, which makes the text exactly limit bytes long.
        const std::size_t at = text.find(shape == 0 ? "SUMMARY:" : "FN:") + (shape == 0 ? 8 : 3);
        text.insert(at, std::string(limit - text.size(), 'a'));
        return text;
    }
    std::string items;
    char item[512];
    for (int i = 0;; ++i) {
        // The remainders keep every date valid: years 1940 to 2019, months 1 to 12, and days up to
        // 28, which every month has. For i = 29 the event gets UID 29@bench and the date 19690602.
        // The number in the UID keeps the events distinct.
        if (shape == 2)
            std::snprintf(item, sizeof item,
                          "BEGIN:VEVENT\r\nUID:%d@bench\r\nDTSTAMP:20260101T000000Z\r\n"
                          "DTSTART;VALUE=DATE:%04d%02d%02d\r\nRRULE:FREQ=YEARLY\r\n"
                          "SUMMARY:Imported %05d\r\nCATEGORIES:Birthday\r\nEND:VEVENT\r\n",
                          i, 1940 + i % 80, 1 + i % 12, 1 + i % 28, i);
        else if (shape == 4)
            std::snprintf(item, sizeof item,
                          "BEGIN:VEVENT\r\nUID:%d@bench\r\nDTSTAMP:20260101T000000Z\r\n"
                          "DTSTART;TZID=Europe/Berlin:2027%02d%02dT090000\r\n"
                          "DTEND;TZID=Europe/Berlin:2027%02d%02dT100000\r\nRRULE:FREQ=MONTHLY\r\n"
                          "SUMMARY:Review %05d\r\nCATEGORIES:Meeting,Work\r\nBEGIN:VALARM\r\n"
                          "ACTION:DISPLAY\r\nDESCRIPTION:Soon\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
                          "END:VEVENT\r\n",
                          i, 1 + i % 12, 1 + i % 28, 1 + i % 12, 1 + i % 28, i);
        else
            std::snprintf(item, sizeof item,
                          "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Contact %05d\r\nBDAY:%04d%02d%02d\r\n"
                          "END:VCARD\r\n",
                          i, 1940 + i % 80, 1 + i % 12, 1 + i % 28);
        // Measured with the wrapper and before the item is added, so the file ends with a whole
        // item and never exceeds limit.
        if (Envelope(shape, items).size() + std::string(item).size() > limit)
            break;
        items += item;
    }
    return Envelope(shape, items);
}

// Finds the command by its visible text, with the mnemonic marks removed from a copy. The trigger
// returns only when the command has ended, its dialogs included. If no entry matches, nothing runs
// and the caller notices the answers still pending.
void ChooseImport(QWidget* frame) {
    for (QAction* entry : frame->findChild<QMenuBar*>()->actions())
        if (entry->text().remove('&') == "File" && entry->menu())
            for (QAction* item : entry->menu()->actions())
                if (item->text().remove('&') == "Import Calendar...")
                    item->trigger();
}

void BM_ImportInWindow(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    // A fixed day, set before the program starts, keeps the work the same whatever day the
    // benchmark runs.
    ProgramClock::SetToday(TDate(13, 4, 2025));
    StartedProgram program(QUILLANE_MAKE_BIRTHDAYS, 1000);
    const std::string path = (program.dir / (IsVcard(shape) ? "big.vcf" : "big.ics")).string();
    const std::string text = FileOfShape(shape);
    std::ofstream(path, std::ios::binary) << text;
    QWidget* frame = program.app->GetMainWindow()->Widget();
    double close_seconds = 0;
    std::string summary;
    for (auto _ : state) {
        Clock::time_point opened, shown;
        // Both answers are queued before the command is chosen, because ChooseImport blocks until
        // they have been given. They are used in order: file dialog first, summary second.
        AnswerNextModal([&](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            if (!dialog) {
                window->close();
                return;
            }
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(path));
            // Taken after the path is filled in, so only the click on Open and what follows it are
            // timed.
            opened = Clock::now();
            ClickButton(dialog, "Open");
        });
        AnswerNextModal([&](QWidget* window) {
            // Read before anything else here, so it ends the import's time and starts the closing
            // time.
            shown = Clock::now();
            auto* box = qobject_cast<QMessageBox*>(window);
            summary = box ? box->text().toStdString() : "";
            if (box)
                ClickButton(box, "No");
            else
                window->close();
        });
        ChooseImport(frame);
        close_seconds += Seconds(shown, Clock::now());
        // Both tests are needed: summary outlives an iteration, so when the second answer was
        // never used it still holds the previous run's text. After SkipWithError a range-for loop
        // has to be left by hand.
        if (PendingModalAnswers() != 0 || summary.find("new event") == std::string::npos) {
            state.SkipWithError("the import did not show its summary");
            break;
        }
        state.SetIterationTime(Seconds(opened, shown));
    }
    // After a failed run an answer may be left over, holding references to locals that are gone or
    // about to go.
    ClearModalAnswers();
    state.counters["file_MB"] = static_cast<double>(text.size()) / (1024 * 1024);
    // The counter divides the sum by the iterations: 0.05 s over 5 runs is reported as 10 ms.
    state.counters["close_ms"] =
        benchmark::Counter(close_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.SetLabel(summary.substr(0, summary.find('\n')));
}
BENCHMARK(BM_ImportInWindow)
    ->DenseRange(0, 4)
    ->ArgName("shape")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The program's settings, state and lock go to a directory of the benchmark's own.
    char pattern[] = "/tmp/qimport.XXXXXX";
    const std::filesystem::path home = ::mkdtemp(pattern);
    // Set before QApplication and the program exist, so that neither looks up the user's own
    // directories first.
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        ::setenv(name, home.c_str(), 1);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    // The time of the summary is taken inside an answer, so waiting between polls would count as
    // import time.
    SetModalPollInterval(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
