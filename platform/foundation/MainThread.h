#pragma once
// Hand-offs to the main thread (the Qt GUI thread).
#include <functional>

namespace fnd {

bool isMainThread();
// Runs fn on the main thread and waits for it; runs it at once when already there. Without an
// application object (the process is ending) fn is dropped, as it is by runOnMain.
void runOnMainAndWait(const std::function<void()>& fn);
// Queues fn to run on the main thread's event loop.
void runOnMain(std::function<void()> fn);

} // namespace fnd
