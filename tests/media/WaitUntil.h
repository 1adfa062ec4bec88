#pragma once
// Waiting for camera threads in a test: the main thread keeps handling its events meanwhile.
#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <functional>

namespace mediatest {

inline bool waitUntil(const std::function<bool()>& done, int ms = 5000)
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
