#pragma once
// A named serial queue: blocks run one after another on the queue's own thread.
#include <QString>
#include <functional>
#include <memory>

namespace fnd {

class DispatchQueue {
public:
    explicit DispatchQueue(QString label);
    // Runs what is queued, then joins the thread; released from one of its own blocks, it lets
    // the thread finish the queue on its own.
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const QString& label() const { return m_label; }
    void async(std::function<void()> fn);
    void sync(const std::function<void()>& fn); // waits; never call from the queue itself
    bool isCurrent() const;                      // the calling thread is this queue's

private:
    struct Impl;
    QString m_label;
    std::shared_ptr<Impl> d; // shared with the thread, which may outlive the queue object
};

} // namespace fnd
