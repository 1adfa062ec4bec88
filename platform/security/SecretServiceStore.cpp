// The Secret Service store: generic passwords in the desktop's keyring over D-Bus, through
// libsecret's synchronous calls. Each item carries the attributes "service" and "account"; storing
// replaces the item with the same pair. Where no Secret Service answers (no session bus, no daemon,
// a locked keyring) every call fails with an error and nothing is kept anywhere else.
//
// The synchronous calls run their own GLib main context, so no Qt event is handled while they wait.
// Without a session bus they fail at once (a millisecond); a locked keyring is unlocked through the
// desktop's prompt where there is one and fails at once where there is none. A daemon that holds
// the bus name but never answers is bounded only by D-Bus's call time-outs: about 50 s a call.

// libsecret (GLib) first: Qt's keyword macros (signals, slots) must not reach GLib's headers.
#include <libsecret/secret.h>

#include "security/Keychain.h"

#include <QObject>

namespace sec {

namespace {

const SecretSchema* schema()
{
    static const SecretSchema s = {
        "org.panorama.Keychain.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() { g_clear_error(&error); }
};

void setError(fnd::Error* out, Keychain::ErrorCode code, const QString& description)
{
    if (out)
        *out = fnd::Error(Keychain::errorDomain(), int(code), description);
}

// Turns libsecret's failure into ours. The message names no value, only what went wrong.
void setError(fnd::Error* out, const GError* error)
{
    const QString detail = QString::fromUtf8(error->message);
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        setError(out, Keychain::ErrorCode::Locked,
                 QObject::tr("The keychain is locked: %1").arg(detail));
    else
        setError(out, Keychain::ErrorCode::Unavailable,
                 QObject::tr("The keychain (Secret Service) is not available: %1").arg(detail));
}

void setLockedError(fnd::Error* out)
{
    setError(out, Keychain::ErrorCode::Locked,
             QObject::tr("The keychain is locked and could not be unlocked."));
}

// libsecret answers "nothing" both for a missing item and for one in a locked keyring it could
// not unlock. This tells them apart: true when a matching item exists but is locked.
// *failure is set when even the search fails.
bool lockedItemExists(const QByteArray& service, const QByteArray& account, ErrorHolder* failure)
{
    GHashTable* attributes = secret_attributes_build(schema(), "service", service.constData(),
                                                     "account", account.constData(), nullptr);
    GList* items = secret_service_search_sync(nullptr, schema(), attributes, SECRET_SEARCH_ALL,
                                              nullptr, &failure->error);
    g_hash_table_unref(attributes);
    bool locked = false;
    for (GList* it = items; it; it = it->next)
        locked = locked || secret_item_get_locked(SECRET_ITEM(it->data));
    g_list_free_full(items, g_object_unref);
    return locked;
}

class SecretServiceStore final : public KeychainStore {
public:
    std::optional<QString> read(const QString& service, const QString& account,
                                fnd::Error* error) override
    {
        const QByteArray s = service.toUtf8(), a = account.toUtf8();
        ErrorHolder failure;
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &failure.error, "service",
                                                    s.constData(), "account", a.constData(), nullptr);
        if (failure.error) {
            setError(error, failure.error);
            return std::nullopt;
        }
        if (!secret) {
            ErrorHolder searchFailure;
            if (lockedItemExists(s, a, &searchFailure))
                setLockedError(error);
            else if (searchFailure.error)
                setError(error, searchFailure.error);
            return std::nullopt;
        }
        QString value = QString::fromUtf8(secret);
        secret_password_free(secret); // wipes the copy before freeing it
        return value;
    }

    bool store(const QString& service, const QString& account, const QString& password,
               fnd::Error* error) override
    {
        const QByteArray s = service.toUtf8(), a = account.toUtf8();
        QByteArray p = password.toUtf8();
        const QByteArray label = (service + QStringLiteral(" (") + account + QLatin1Char(')')).toUtf8();
        ErrorHolder failure;
        const gboolean ok = secret_password_store_sync(
            schema(), SECRET_COLLECTION_DEFAULT, label.constData(), p.constData(), nullptr,
            &failure.error, "service", s.constData(), "account", a.constData(), nullptr);
        p.fill('\0');
        if (!ok) {
            if (failure.error)
                setError(error, failure.error);
            else
                setError(error, Keychain::ErrorCode::Unavailable,
                         QObject::tr("The keychain did not store the password."));
            return false;
        }
        return true;
    }

    bool remove(const QString& service, const QString& account, fnd::Error* error) override
    {
        const QByteArray s = service.toUtf8(), a = account.toUtf8();
        ErrorHolder failure;
        const gboolean removed = secret_password_clear_sync(
            schema(), nullptr, &failure.error, "service", s.constData(), "account", a.constData(),
            nullptr);
        if (failure.error) {
            setError(error, failure.error);
            return false;
        }
        if (!removed) {
            // Nothing was removed: fine when there was nothing, a failure when it is locked away.
            ErrorHolder searchFailure;
            if (lockedItemExists(s, a, &searchFailure)) {
                setLockedError(error);
                return false;
            }
            if (searchFailure.error) {
                setError(error, searchFailure.error);
                return false;
            }
        }
        return true;
    }
};

} // namespace

std::unique_ptr<KeychainStore> makeSecretServiceStore() { return std::make_unique<SecretServiceStore>(); }

} // namespace sec
