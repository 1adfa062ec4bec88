#pragma once
// The keychain: generic passwords kept by (service, account). The standard store is the desktop's
// Secret Service (D-Bus); tests may swap in an in-memory store. Nothing is ever written in the clear:
// where no Secret Service answers, a store or delete fails with an error and a read gives nothing.
//
// All calls are synchronous and made on the main thread.
#include "foundation/Error.h"

#include <QString>
#include <memory>
#include <optional>

namespace sec {

// One place the passwords live.
class KeychainStore {
public:
    virtual ~KeychainStore() = default;
    // The password, or nothing when there is none or the store cannot be read (then *error is set).
    virtual std::optional<QString> read(const QString& service, const QString& account,
                                        fnd::Error* error) = 0;
    // Stores the password, replacing one that is there. False with *error set when it fails.
    virtual bool store(const QString& service, const QString& account, const QString& password,
                       fnd::Error* error) = 0;
    // Removes the password; removing one that is not there succeeds.
    virtual bool remove(const QString& service, const QString& account, fnd::Error* error) = 0;
};

// A store in memory, for tests.
std::unique_ptr<KeychainStore> makeMemoryStore();
// The Secret Service store (the default).
std::unique_ptr<KeychainStore> makeSecretServiceStore();
// A store that fails every call as the Secret Service does when none answers (tests of the
// callers' failure paths): a read gives nothing, a store or delete fails; each sets the error.
std::unique_ptr<KeychainStore> makeUnavailableStore();

class Keychain {
public:
    // The process's store: the Secret Service unless a test set another one.
    static KeychainStore& store();
    // Replaces the process's store (tests); nullptr goes back to the Secret Service.
    static void setStore(std::unique_ptr<KeychainStore> store);

    // Error domain of keychain failures.
    static QString errorDomain() { return QStringLiteral("Keychain"); }
    // Codes of keychain failures.
    enum class ErrorCode {
        Unavailable = 1, // no Secret Service answered (no session bus, no daemon) or it refused
        Locked = 2,      // the keyring is locked and could not be unlocked
    };

    static std::optional<QString> password(const QString& service, const QString& account,
                                           fnd::Error* error = nullptr) {
        return store().read(service, account, error);
    }
    static bool setPassword(const QString& service, const QString& account, const QString& password,
                            fnd::Error* error = nullptr) {
        return store().store(service, account, password, error);
    }
    static bool deletePassword(const QString& service, const QString& account,
                               fnd::Error* error = nullptr) {
        return store().remove(service, account, error);
    }
};

} // namespace sec
