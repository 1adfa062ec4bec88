#pragma once
// Named notifications on the main thread, with observers tied to a QObject's lifetime.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

namespace fnd {

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();
    void addObserver(QObject* observer, const QString& name, std::function<void(const QVariantMap&)> fn);
    void removeObserver(QObject* observer);
    void removeObserver(QObject* observer, const QString& name);
    void post(const QString& name, const QVariantMap& userInfo = {});

private:
    struct Entry {
        QPointer<QObject> observer;
        QString name;
        std::function<void(const QVariantMap&)> fn;
    };
    std::vector<Entry> m_entries;
};

} // namespace fnd
