#include "security/Keychain.h"

#include <QObject>

// Placeholder until the Secret Service store is written: every call fails, nothing is kept.
namespace sec {

namespace {
class UnavailableStore final : public KeychainStore {
    static void fail(fnd::Error* error) {
        if (error)
            *error = fnd::Error(Keychain::errorDomain(), 1,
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
} // namespace

std::unique_ptr<KeychainStore> makeSecretServiceStore() { return std::make_unique<UnavailableStore>(); }

} // namespace sec
