#include "security/Keychain.h"

#include <QHash>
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
        m_items.insert({service, account}, password);
        return true;
    }
    bool remove(const QString& service, const QString& account, fnd::Error*) override {
        m_items.remove({service, account});
        return true;
    }

private:
    QHash<QPair<QString, QString>, QString> m_items;
};

std::unique_ptr<KeychainStore>& current() {
    static std::unique_ptr<KeychainStore> s;
    return s;
}

} // namespace

std::unique_ptr<KeychainStore> makeMemoryStore() { return std::make_unique<MemoryStore>(); }

KeychainStore& Keychain::store() {
    auto& s = current();
    if (!s)
        s = makeSecretServiceStore();
    return *s;
}

void Keychain::setStore(std::unique_ptr<KeychainStore> store) { current() = std::move(store); }

} // namespace sec
