#pragma once

// Runs the program's own loop for ms. Unlike QTest::qWait, whose loop never waits, this one
// waits as the program's does, so the idle work that runs when the loop is about to wait
// runs here too.

#include <QEventLoop>
#include <QTimer>

inline void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
