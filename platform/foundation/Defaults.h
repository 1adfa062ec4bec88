#pragma once
// The key-value defaults store, kept in an INI file under the user's config folder
// ($PANO_DEFAULTS_FILE overrides the file; tests point it at a temporary one). Without a home and
// without $XDG_CONFIG_HOME or $PANO_DEFAULTS_FILE, it lasts for this run only; a config folder
// that cannot be made (XDG_CONFIG_HOME names a file) is said once on the console. Any thread.
#include <QString>
#include <QVariant>
#include <memory>
#include <mutex>

class QSettings;

namespace fnd {

class Defaults {
public:
    static Defaults& standard();
    static void setStoragePath(const QString& file); // replaces the standard store

    QVariant value(const QString& key, const QVariant& def = QVariant()) const;
    void setValue(const QString& key, const QVariant& v);
    bool boolForKey(const QString& key) const { return value(key, false).toBool(); }
    qint64 integerForKey(const QString& key) const { return value(key, 0).toLongLong(); }
    double doubleForKey(const QString& key) const { return value(key, 0.0).toDouble(); }
    QString stringForKey(const QString& key) const { return value(key).toString(); }
    bool contains(const QString& key) const;
    void remove(const QString& key);
    // Adds `by` to the integer under `key` and answers the sum. Processes sharing the store's
    // file each count: the file is locked from the read to the write.
    qint64 incrementInteger(const QString& key, qint64 by = 1);
    void synchronize();
    QString storagePath() const;

    explicit Defaults(const QString& file);
    ~Defaults();

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace fnd
