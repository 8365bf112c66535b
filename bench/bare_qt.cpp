// The yardstick for start-up: a bare Qt Widgets program that shows one empty dialog. With
// QUILLANE_QUIT_WHEN_SHOWN set it ends as soon as the dialog is on screen, as the program
// does, so that both are timed to the same point (bench/time_to_shown). With --text the dialog
// shows one line of text, which is what the first text on screen costs (the font database, a
// font, shaping).

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.resize(470, 300);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0)
        new QLabel("Monday December 21, 2026", &dialog);
    dialog.show();
    // At the loop's first turn, as the program does.
    if (std::getenv("QUILLANE_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &app, [] { QApplication::quit(); });
    return app.exec();
}
