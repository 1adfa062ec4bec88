/*
 * Holds the process's one current password store, along with a store that keeps passwords in
 * memory and one that fails every call. Keychain::store() hands out the current store, first
 * creating the Secret Service one if the slot is empty, and setStore() fills or empties that slot.
 * The slot has no lock, so it relies on all calls coming from the main thread.
 */
#include "security/Keychain.h"

#include <QHash>
#include <QObject>
#include <QPair>

namespace sec {

namespace {

class MemoryStore final : public KeychainStore {
public:
    std::optional<QString> read(const QString& service, const QString& account, fnd::Error*) override {
        auto it = m_items.constFind({service, account});
        if (it == m_items.constEnd())
            return std::nullopt;
        return *it;
    }
    bool store(const QString& service, const QString& account, const QString& password,
               fnd::Error*) override {
        // QHash::insert overwrites the value of an equal key, which gives the replacement the
        // interface promises.
        m_items.insert({service, account}, password);
        return true;
    }
    bool remove(const QString& service, const QString& account, fnd::Error*) override {
        // The count of removed entries is ignored, so an absent pair still counts as success.
        m_items.remove({service, account});
        return true;
    }

private:
    QHash<QPair<QString, QString>, QString> m_items;
};

class UnavailableStore final : public KeychainStore {
    static void fail(fnd::Error* error) {
        if (error)
            *error = fnd::Error(Keychain::errorDomain(), int(Keychain::ErrorCode::Unavailable),
                                QObject::tr("The keychain (Secret Service) is not available."));
    }

public:
    std::optional<QString> read(const QString&, const QString&, fnd::Error* error) override {
        fail(error);
        return std::nullopt;
    }
    bool store(const QString&, const QString&, const QString&, fnd::Error* error) override {
        fail(error);
        return false;
    }
    bool remove(const QString&, const QString&, fnd::Error* error) override {
        fail(error);
        return false;
    }
};

// A function-local static is built on the first call, so the slot is ready even for a caller
// running during static initialisation.
std::unique_ptr<KeychainStore>& current() {
    static std::unique_ptr<KeychainStore> s;
    return s;
}

} // namespace

std::unique_ptr<KeychainStore> makeMemoryStore() { return std::make_unique<MemoryStore>(); }
std::unique_ptr<KeychainStore> makeUnavailableStore() { return std::make_unique<UnavailableStore>(); }

KeychainStore& Keychain::store() {
    auto& s = current();
    if (!s)
        s = makeSecretServiceStore();
    // The reference lasts only until the next setStore(), which destroys the store it points to.
    return *s;
}

void Keychain::setStore(std::unique_ptr<KeychainStore> store) { current() = std::move(store); }

} // namespace sec
