// The keychain stores: the in-memory one and the Secret Service one, through a real gnome-keyring
// daemon on a private session bus (this test runs inside tests/support/keyring-session), run
// through one table of generic-password cases. Then the Secret Service store where none answers:
// no session bus at all, and a locked keyring, each in a child process of its own.
#include <libsecret/secret.h>

#include "TestSupport.h"
#include "security/Keychain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using sec::Keychain;
using sec::KeychainStore;

namespace {

enum class Kind { Memory, SecretService };

// One step on a store and what it must answer.
struct Step {
    const char* what;
    enum Op { Read, Store, Remove } op;
    QString service, account, value; // value: what to store, or what a read gives
    bool found = true;               // a read finds a value
};

const QString kSharer = QStringLiteral("PLV_AUTH_PLVTestSharer");
const QString kOther = QStringLiteral("PLV_AUTH_PLVOtherSharer");

const std::vector<Step>& cases()
{
    static const std::vector<Step> steps = {
        {"a missing value reads as nothing", Step::Read, kSharer, "accessKey", {}, false},
        {"deleting a missing value succeeds", Step::Remove, kSharer, "accessKey", {}},
        {"store", Step::Store, kSharer, "accessKey", "key-1"},
        {"read it back", Step::Read, kSharer, "accessKey", "key-1"},
        {"store again replaces", Step::Store, kSharer, "accessKey", "key-2"},
        {"the replacement is read", Step::Read, kSharer, "accessKey", "key-2"},
        {"another account of the service is apart", Step::Read, kSharer, "accessSecret", {}, false},
        {"the same account of another service is apart", Step::Read, kOther, "accessKey", {}, false},
        {"store under the other service", Step::Store, kOther, "accessKey", "other"},
        {"which leaves the first as it was", Step::Read, kSharer, "accessKey", "key-2"},
        {"a password with +, =, & and non-Latin letters", Step::Store, kSharer, "password",
         QStringLiteral("p+w=&d \u00e4\u00df \u4e2d\u6587 \U0001F511")},
        {"comes back exactly", Step::Read, kSharer, "password",
         QStringLiteral("p+w=&d \u00e4\u00df \u4e2d\u6587 \U0001F511")},
        {"an empty value is a value", Step::Store, kSharer, "sessionHandle", ""},
        {"and reads as empty, not missing", Step::Read, kSharer, "sessionHandle", ""},
        {"delete", Step::Remove, kSharer, "accessKey", {}},
        {"a deleted value reads as nothing", Step::Read, kSharer, "accessKey", {}, false},
        {"deleting it again succeeds", Step::Remove, kSharer, "accessKey", {}},
        {"the other service keeps its value", Step::Read, kOther, "accessKey", "other"},
    };
    return steps;
}

void runCases(KeychainStore& store)
{
    for (const Step& s : cases()) {
        SCOPED_TRACE(s.what);
        fnd::Error error;
        switch (s.op) {
        case Step::Read: {
            const std::optional<QString> got = store.read(s.service, s.account, &error);
            ASSERT_EQ(got.has_value(), s.found);
            if (s.found) {
                EXPECT_EQ(*got, s.value);
            }
            break;
        }
        case Step::Store:
            EXPECT_TRUE(store.store(s.service, s.account, s.value, &error));
            break;
        case Step::Remove:
            EXPECT_TRUE(store.remove(s.service, s.account, &error));
            break;
        }
        EXPECT_TRUE(error.isNull()) << error.localizedDescription.toStdString();
    }
}

const SecretSchema* schema()
{
    // The store's schema as the keyring sees it; the items are looked at behind the store's back.
    static const SecretSchema s = {
        "org.panorama.Keychain.GenericPassword", SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

int itemsInKeyring(const QString& service, const QString& account)
{
    GError* error = nullptr;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GList* items = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error,
                                               "service", s.constData(), "account", a.constData(), nullptr);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return -1;
    }
    const int n = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return n;
}

class KeychainStores : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() == Kind::SecretService) {
            QString why;
            if (!testsupport::hasPrivateKeyring(&why))
                GTEST_SKIP() << "no Secret Service for this test: " << why.toStdString();
            store = sec::makeSecretServiceStore();
        } else {
            store = sec::makeMemoryStore();
        }
    }
    std::unique_ptr<KeychainStore> store;
};

} // namespace

TEST_P(KeychainStores, GenericPasswordSemantics) { runCases(*store); }

TEST_P(KeychainStores, KeychainFacadeUsesTheStoreItIsGiven)
{
    Keychain::setStore(std::move(store));
    EXPECT_TRUE(Keychain::setPassword(kSharer, "token", "t-1"));
    EXPECT_EQ(Keychain::password(kSharer, "token"), std::optional<QString>("t-1"));
    EXPECT_TRUE(Keychain::deletePassword(kSharer, "token"));
    EXPECT_EQ(Keychain::password(kSharer, "token"), std::nullopt);
    Keychain::setStore(nullptr);
}

INSTANTIATE_TEST_SUITE_P(, KeychainStores, ::testing::Values(Kind::Memory, Kind::SecretService),
                         [](const auto& info) {
                             return info.param == Kind::Memory ? "Memory" : "SecretService";
                         });

TEST(SecretServiceStore, StoringTwiceLeavesOneItemInTheKeyring)
{
    QString why;
    if (!testsupport::hasPrivateKeyring(&why))
        GTEST_SKIP() << "no Secret Service for this test: " << why.toStdString();
    auto store = sec::makeSecretServiceStore();
    const QString service = QStringLiteral("PLV_AUTH_PLVReplace");
    ASSERT_TRUE(store->store(service, "username", "first", nullptr));
    ASSERT_TRUE(store->store(service, "username", "second", nullptr));
    EXPECT_EQ(itemsInKeyring(service, "username"), 1);
    EXPECT_EQ(store->read(service, "username", nullptr), std::optional<QString>("second"));
    ASSERT_TRUE(store->remove(service, "username", nullptr));
    EXPECT_EQ(itemsInKeyring(service, "username"), 0);
}

TEST(SecretServiceStore, NoPasswordIsWrittenInTheClear)
{
    QString why;
    if (!testsupport::hasPrivateKeyring(&why))
        GTEST_SKIP() << "no Secret Service for this test: " << why.toStdString();
    const QString keyringDir = qEnvironmentVariable("PANO_TEST_KEYRING_DIR");
    ASSERT_FALSE(keyringDir.isEmpty());
    const auto keyringFiles = [&keyringDir] {
        QByteArray all;
        for (const QString& name : QDir(keyringDir).entryList(QDir::Files, QDir::Name)) {
            QFile f(keyringDir + QLatin1Char('/') + name);
            if (f.open(QIODevice::ReadOnly))
                all += name.toUtf8() + '\0' + f.readAll();
        }
        return all;
    };
    const QByteArray before = keyringFiles();
    const QByteArray password = "clear-text-would-show-this-0123456789";
    auto store = sec::makeSecretServiceStore();
    ASSERT_TRUE(store->store(QStringLiteral("PLV_AUTH_PLVClear"), "password", QString::fromLatin1(password), nullptr));
    // The keyring holds it, in its own files, encrypted; nothing of ours holds it at all.
    ASSERT_NE(keyringFiles(), before) << "the keyring wrote nothing to disk, so there is nothing to look at";
    EXPECT_EQ(testsupport::filesContaining(keyringDir, password), QStringList());
    EXPECT_EQ(testsupport::filesContaining(testsupport::tempDir(), password), QStringList());
    EXPECT_EQ(store->read(QStringLiteral("PLV_AUTH_PLVClear"), "password", nullptr),
              std::optional<QString>(QString::fromLatin1(password)));
}

// --- The Secret Service store where none answers -------------------------------------------------
// These run in a child process (this executable, one test picked out) so the bus the child sees is
// set before libsecret's first call: libsecret keeps its connection for the process's life.

namespace {

const QString kSecret = QStringLiteral("never-in-an-error-s3cr3t");

// What every call of a store that cannot reach its keyring answers.
void expectEveryCallFails(KeychainStore& store, Keychain::ErrorCode code)
{
    fnd::Error error;
    EXPECT_FALSE(store.store(kSharer, "accessKey", kSecret, &error));
    EXPECT_EQ(error.domain, Keychain::errorDomain());
    EXPECT_EQ(error.code, int(code));
    EXPECT_FALSE(error.localizedDescription.isEmpty());
    EXPECT_FALSE(error.localizedDescription.contains(kSecret));
    std::cout << "store fails with: " << error.localizedDescription.toStdString() << "\n";

    error = {};
    EXPECT_EQ(store.read(kSharer, "accessKey", &error), std::nullopt);
    EXPECT_EQ(error.domain, Keychain::errorDomain());
    EXPECT_EQ(error.code, int(code));
    std::cout << "read fails with: " << error.localizedDescription.toStdString() << "\n";

    error = {};
    EXPECT_FALSE(store.remove(kSharer, "accessKey", &error));
    EXPECT_EQ(error.domain, Keychain::errorDomain());
    EXPECT_EQ(error.code, int(code));
}

QString childRole() { return qEnvironmentVariable("PANO_KEYCHAIN_CHILD"); }

// Runs one test of this executable in a child process and answers its output; the test fails
// unless the child ran that test and it passed.
QByteArray runChild(const QString& filter, const QString& role, QProcessEnvironment env,
                    const QStringList& wrapper = {})
{
    env.insert(QStringLiteral("PANO_KEYCHAIN_CHILD"), role);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = wrapper;
    args << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + filter;
    child.start(args.takeFirst(), args);
    // Bounds a hang only: the calls fail within a fraction of a second.
    const bool finished = child.waitForFinished(60000);
    const QByteArray out = child.readAll();
    EXPECT_TRUE(finished) << "the child is still waiting:\n" << out.toStdString();
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    EXPECT_FALSE(out.contains("SKIPPED")) << out.toStdString();
    EXPECT_FALSE(out.contains(kSecret.toUtf8())) << "a password reached the output";
    return out;
}

} // namespace

TEST(SecretServiceStoreUnreachable, NoSessionBusFailsEveryCallWithAnError)
{
    if (childRole() == QLatin1String("no-bus")) {
        auto store = sec::makeSecretServiceStore();
        expectEveryCallFails(*store, Keychain::ErrorCode::Unavailable);
        return;
    }
    if (!childRole().isEmpty())
        GTEST_SKIP() << "another child's test";
    // No bus address, no bus socket in the runtime folder, no display to start a bus from.
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("PANO_TEST_KEYRING"), QStringLiteral("unavailable: no session bus"));
    runChild(QStringLiteral("SecretServiceStoreUnreachable.NoSessionBus*"), QStringLiteral("no-bus"), env);
}

TEST(SecretServiceStoreUnreachable, LockedKeyringFailsEveryCallWithAnError)
{
    if (childRole() == QLatin1String("locked")) {
        QString why;
        ASSERT_TRUE(testsupport::hasPrivateKeyring(&why)) << why.toStdString();
        auto store = sec::makeSecretServiceStore();
        ASSERT_TRUE(store->store(kSharer, "accessKey", QStringLiteral("stored-before-locking"), nullptr));
        // Lock the default keyring; with no desktop to prompt for its password it stays locked.
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        ASSERT_TRUE(service) << error->message;
        SecretCollection* collection = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
        ASSERT_TRUE(collection) << (error ? error->message : "no default keyring");
        GList* objects = g_list_append(nullptr, collection);
        ASSERT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
        g_list_free(objects);
        g_object_unref(collection);
        g_object_unref(service);

        expectEveryCallFails(*store, Keychain::ErrorCode::Locked);
        return;
    }
    if (!childRole().isEmpty())
        GTEST_SKIP() << "another child's test";
    QString why;
    if (!testsupport::hasPrivateKeyring(&why))
        GTEST_SKIP() << "no Secret Service for this test: " << why.toStdString();
    // A keyring of the child's own, so locking it leaves this process's one alone.
    runChild(QStringLiteral("SecretServiceStoreUnreachable.LockedKeyring*"), QStringLiteral("locked"),
             QProcessEnvironment::systemEnvironment(),
             {QStringLiteral(PANO_SOURCE_DIR "/tests/support/keyring-session")});
}
