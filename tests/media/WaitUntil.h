#pragma once
// Waiting for camera threads in a test: the main thread keeps handling its events meanwhile. The
// time limit only bounds a hang: on a busy machine the first still of a process (which draws the
// whole scene) can take many seconds.
#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <functional>

namespace mediatest {

inline bool waitUntil(const std::function<bool()>& done, int ms = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

} // namespace mediatest
