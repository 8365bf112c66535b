// A resource the program needs and cannot have ends it at once, loudly: a message on standard
// error, exit status 1, and no window. Each case runs the real program object (or a window
// of the framework) in a child process.

#include "shell/quillane.h"
#include "test_support.h"
#include "window/dialog.h"
#include "window/frame_window.h"
#include "window/resource_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

constexpr char kShown[] = "test: a window was shown";

// Tells on standard error of every window that is shown.
class ShowReporter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            std::fprintf(stderr, "%s\n", kShown);
            std::fflush(stderr);
        }
        return QObject::eventFilter(watched, event);
    }
};

// The program's own run on the given resource script, in an empty data directory; the child
// ends with the program's status.
[[noreturn]] void RunProgramOn(const std::string& script) {
    TempDir dir;
    WorkingDir cwd(dir.path());
    qputenv("QUILLANE_QUIT_WHEN_SHOWN", "1");
    qApp->installEventFilter(new ShowReporter(qApp));
    if (!script.empty())
        ResourceRegistry::UseScript(script, "test.rc");
    int status = 0;
    {
        TquillaneApp app;
        status = app.Run();
    }
    std::fflush(stderr);
    std::_Exit(status);
}

// The program's own resources with one line replaced.
std::string ProgramScriptWith(const std::string& from, const std::string& to) {
    ResourceRegistry::All(); // registers the embedded files
    QFile file(QStringLiteral(":/resources/quillane.rc"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::string script = file.readAll().toStdString();
    const std::size_t at = script.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        script.replace(at, from.size(), to);
    return script;
}

// A child ends without removing its data directory: it makes it in scratch, which goes with
// the test.
class ResourceFaults : public testing::Test {
protected:
    TempDir scratch;
    ScopedEnv tmpdir{"TMPDIR", scratch.path().c_str()};

    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override { ResourceRegistry::UseEmbedded(); }
};

// The yardstick: on the program's own resources the window shows and the run ends with 0, so
// the reporter would see a window shown before a fault.
TEST_F(ResourceFaults, TheProgramsOwnResourcesShowTheWindow) {
    EXPECT_EXIT(RunProgramOn(""), testing::ExitedWithCode(0), HasSubstr(kShown));
}

TEST_F(ResourceFaults, EndTheProgramBeforeAnyWindowWithAMessageAndStatusOne) {
    struct Case {
        const char* what;
        std::string script;
        const char* message;
    };
    const Case cases[] = {
        {"a script that does not parse", "DIALOG INIT_DIALOG\n  RECT 0 0 10 10\nBOGUS\n",
         "quillane: test.rc: line 3"},
        {"no main dialog", ProgramScriptWith("DIALOG INIT_DIALOG", "DIALOG OTHER_DIALOG"),
         "quillane: no dialog template named \"INIT_DIALOG\""},
        {"no menu", ProgramScriptWith("MENU MAINMENU", "MENU OTHERMENU"),
         "quillane: no menu named \"MainMenu\""},
        {"no accelerators", ProgramScriptWith("ACCELERATORS 400", "ACCELERATORS 401"),
         "quillane: no accelerator table 400"},
        {"a button face with no picture",
         ProgramScriptWith("CONTROL 300 pushbutton", "CONTROL 309 pushbutton"),
         "quillane: no picture named \"1309\""},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(RunProgramOn(c.script), testing::ExitedWithCode(1),
                    AllOf(HasSubstr(c.message), Not(HasSubstr(kShown))))
            << c.what;
}

TEST_F(ResourceFaults, AWindowAskingForAMissingTemplateOrPictureEndsTheProgram) {
    EXPECT_EXIT(TDialog(nullptr, "NO_SUCH_DIALOG"), testing::ExitedWithCode(1),
                HasSubstr("quillane: no dialog template named \"NO_SUCH_DIALOG\""));
    EXPECT_EXIT(
        {
            TFrameWindow frame(nullptr, "Frame", nullptr, true);
            frame.SetIconResource("NO_SUCH_ICON");
            frame.Create();
        },
        testing::ExitedWithCode(1), HasSubstr("quillane: no picture named \"NO_SUCH_ICON\""));
}

} // namespace
