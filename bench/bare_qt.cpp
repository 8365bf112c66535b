// The yardstick for start-up: a bare Qt Widgets program that shows one empty dialog. With
// QUILLANE_QUIT_WHEN_SHOWN set it ends as soon as the dialog is on screen, as the program
// does, so that both are timed to the same point.

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.resize(470, 300);
    dialog.show();
    if (std::getenv("QUILLANE_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
