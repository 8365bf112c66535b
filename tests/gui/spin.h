#pragma once

// Runs the program's own loop for ms. Unlike QTest::qWait, whose loop never waits, this one
// waits as the program's does, so the idle work that runs when the loop is about to wait
// runs here too.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

inline void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the loop until done() holds or ms pass; the time it took, or -1.
inline qint64 WaitFor(const std::function<bool()>& done, int ms = 2000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return -1;
        Spin(5);
    }
    return clock.elapsed();
}
