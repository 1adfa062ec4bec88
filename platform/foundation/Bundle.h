#pragma once
// Resource bundles: the application bundle (artwork under "UI/", string tables, Info.ini) and the
// framework bundles inside it ("PLVBundle.bundle", ...). String tables are "<table>.strings" files of
// lines  "key" = "value";  and a key that is missing shows the key itself (or the given default).
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

namespace fnd {

class Bundle {
public:
    explicit Bundle(QString path);

    // The application bundle. Its folder is $PANO_BUNDLE_DIR when set, else the bundle next to the
    // executable ("bundle" beside it or one level up), else the build tree's bundle.
    static Bundle& mainBundle();
    // Points the main bundle at another folder (tests). Clears cached tables.
    static void setMainBundlePath(const QString& path);

    QString bundlePath() const { return m_path; }
    // Absolute path of a resource relative to the bundle ("UI/kj_bk.png"); empty when missing.
    QString pathForResource(const QString& relativePath) const;
    bool fileExists(const QString& relativePath) const;
    // A sub-bundle folder ("PLVBundle.bundle").
    Bundle subBundle(const QString& name) const;

    // Info.ini entries ("CFBundleVersion").
    QVariant infoValue(const QString& key) const;

    // Looks a key up in <table>.strings; with no entry the answer is `value` when given, else the key.
    QString localizedString(const QString& key, const QString& value = QString(),
                            const QString& table = QStringLiteral("Localizable")) const;

private:
    const QHash<QString, QString>& table(const QString& name) const;
    QString m_path;
    mutable std::shared_ptr<QHash<QString, QHash<QString, QString>>> m_tables;
};

// Parses the text of a .strings table (exposed for tests).
QHash<QString, QString> parseStringsTable(const QString& text);

// The application's string table, "Localizable" of the main bundle.
QString localized(const QString& key);

} // namespace fnd
