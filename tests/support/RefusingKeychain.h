#pragma once
// A keychain store in memory that refuses to keep the values of some accounts, as the Secret
// Service does when its keyring is locked or its daemon has gone: the login steps that store more
// than one value meet a store that keeps the first ones and refuses a later one.
#include "security/Keychain.h"

#include <QHash>
#include <QSet>

namespace testsupport {

struct RefusingKeychain : sec::KeychainStore {
    QSet<QString> refusedAccounts; // empty: every account is refused
    QString reason = QStringLiteral("the keychain is locked");
    QHash<QString, QString> kept; // "<service>/<account>" -> value

    RefusingKeychain() = default;
    explicit RefusingKeychain(const QSet<QString>& accounts) : refusedAccounts(accounts) {}

    std::optional<QString> read(const QString& service, const QString& account, fnd::Error*) override
    {
        const auto it = kept.constFind(service + u'/' + account);
        return it == kept.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    bool store(const QString& service, const QString& account, const QString& password, fnd::Error* e) override
    {
        if (refusedAccounts.isEmpty() || refusedAccounts.contains(account)) {
            if (e)
                *e = fnd::Error(sec::Keychain::errorDomain(), int(sec::Keychain::ErrorCode::Locked), reason);
            return false;
        }
        kept.insert(service + u'/' + account, password);
        return true;
    }
    bool remove(const QString& service, const QString& account, fnd::Error*) override
    {
        kept.remove(service + u'/' + account);
        return true;
    }
};

} // namespace testsupport
