/*
 * Keeps one flat list of observer, name and callback, and post() calls the matches in the order
 * they were added. Adding the same pair twice makes it run twice. Entries of destroyed observers
 * are skipped when posting and swept out by the next removal.
 */
#include "NotificationCenter.h"

#include <algorithm>

namespace fnd {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter c;
    return c;
}

void NotificationCenter::addObserver(QObject* observer, const QString& name,
                                     std::function<void(const QVariantMap&)> fn)
{
    m_entries.push_back({QPointer<QObject>(observer), name, std::move(fn)});
}

void NotificationCenter::removeObserver(QObject* observer)
{
    std::erase_if(m_entries, [&](const Entry& e) { return e.observer == observer || !e.observer; });
}

void NotificationCenter::removeObserver(QObject* observer, const QString& name)
{
    std::erase_if(m_entries, [&](const Entry& e) { return (e.observer == observer && e.name == name) || !e.observer; });
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo)
{
    // Callbacks may add or remove observers, which would invalidate iteration over m_entries. An
    // entry removed during the post is still called from the copy, unless its observer has been
    // destroyed.
    const auto snapshot = m_entries;
    for (const auto& e : snapshot)
        if (e.observer && e.name == name && e.fn)
            e.fn(userInfo);
}

} // namespace fnd
