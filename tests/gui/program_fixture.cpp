/*
 * Runs the application object inside the test process. Starting creates it and waits for its
 * window, the helpers reach that window through it, and tear-down destroys it.
 */
#include "gui/program_fixture.h"

#include "gui/modal_answerer.h"
#include "window/frame_window.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>

bool StartProgram(TquillaneApp& app) {
    app.InitApplication();
    app.InitInstance();
    TFrameWindow* frame = app.GetMainWindow();
    return frame && frame->Widget() && QTest::qWaitForWindowExposed(frame->Widget());
}

void ProgramTest::TearDown() {
    // A leftover answer fails the test without returning, so the lines below still run.
    EXPECT_EQ(PendingModalAnswers(), 0);
    ClearModalAnswers();
    app.reset();
}

void ProgramTest::Start() {
    app = std::make_unique<TquillaneApp>();
    ASSERT_TRUE(StartProgram(*app));
}

void ProgramTest::StartActive() {
    Start();
    // A fatal failure in Start returns only from Start, so the frame is checked before use.
    ASSERT_NE(Frame(), nullptr);
    Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
}

QWidget* ProgramTest::Frame() const {
    return app && app->GetMainWindow() ? app->GetMainWindow()->Widget() : nullptr;
}

void ProgramTest::ChooseMenuItem(const QString& menu, const QString& item) {
    ASSERT_NE(Frame(), nullptr);
    QMenuBar* bar = Frame()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    // "&File" matches "File"; submenus inside a menu are not searched.
    for (QAction* entry : bar->actions())
        if (entry->text().remove('&') == menu && entry->menu())
            for (QAction* action : entry->menu()->actions())
                if (action->text().remove('&') == item) {
                    // Triggering a disabled action would do nothing, and the test would go on
                    // unaware.
                    ASSERT_TRUE(action->isEnabled());
                    action->trigger();
                    return;
                }
    FAIL() << "no " << menu.toStdString() << " item " << item.toStdString();
}
