// A Tencent Weibo login whose verified token meets the real keychain locked: a private
// gnome-keyring in its own session bus, its default keyring locked before the login and, with no
// desktop to prompt for its password, staying locked. The login fails with the keychain's reason;
// no user record is written, no item of the service is left in the Secret Service, and no logout is
// reported. (A test program of its own: the keyring stays locked for the rest of the process.)
// libsecret before Qt: glib names a member "signals", which Qt defines as a word.
#include <libsecret/secret.h>

#include "QQFixture.h"
#include "security/Keychain.h"

#include <QFile>

using namespace qqtest;

namespace {

// The Secret Service's items of the service name (locked ones too).
int itemsOf(const QString& service)
{
    static const SecretSchema schema = {
        "org.panorama.Keychain.GenericPassword", SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    const QByteArray s = service.toUtf8();
    GHashTable* attributes = secret_attributes_build(&schema, "service", s.constData(), nullptr);
    GError* error = nullptr;
    GList* items = secret_service_search_sync(nullptr, &schema, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    const int n = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return n;
}

void lockDefaultKeyring()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_TRUE(service) << error->message;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_TRUE(collection) << (error ? error->message : "no default keyring");
    GList* objects = g_list_append(nullptr, collection);
    EXPECT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
    g_clear_error(&error);
}

using QQLockedKeyring = QQKeyringFixture;

} // namespace

TEST_F(QQLockedKeyring, ALoginTheLockedKeychainDoesNotKeepFailsAndLeavesNothing)
{
    lockDefaultKeyring();
    fnd::Error locked;
    ASSERT_FALSE(sec::Keychain::setPassword("PLV_AUTH_probe", "probe", "x", &locked)) << "the keyring stays locked";
    rec.unanswered = {"logout"}; // a logout report would show the default "Logout!"
    ASSERT_TRUE(login());
    settle(1);
    ASSERT_EQ(rec.calls.size(), 2) << rec.calls.join(" | ").toStdString();
    EXPECT_EQ(rec.calls[0], QStringLiteral("authStarted"));
    EXPECT_EQ(rec.calls[1], "authFailed:The login to Tencent Weibo could not be kept: " + locked.localizedDescription);
    EXPECT_EQ(fake.received(fakes::TencentFake::kUserInfoPath).size(), 1) << "the user was verified";
    EXPECT_FALSE(QFile::exists(recordPath()));
    EXPECT_FALSE(sharer->accessToken().has_value());
    EXPECT_FALSE(PLVQQ().isAuthorized());
    EXPECT_FALSE(overlayTexts().contains(QStringLiteral("Logout!")));
    EXPECT_EQ(itemsOf(PLV::authServiceName(QStringLiteral("PLVQQ"))), 0);
}
