#pragma once
// A microblog sharer against its loopback fake, on the sharing framework's screen ground (key
// window, home controller, manual clock, in-memory keychain, throw-away home folder): the sharer's
// settings point at the fake, a recorder takes its reports. Reuses the Tencent tests' recorder,
// waits and test picture.
#include "../plovik_oauth/QQFixture.h"
#include "MicroblogServices.h"

#include <QRegularExpression>
#include <mutex>

namespace microblogtest {

using qqtest::Recorder;

// Every log line of the process while it lives.
struct LogCapture {
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard<std::mutex> g(lock());
        lines() << text;
    }
    QtMessageHandler previous = nullptr;
};

template <class Sharer, class Fake>
struct MicroblogFixture : PlovikScreens {
    Fake fake;
    Recorder rec;
    std::unique_ptr<Sharer> sharer;
    QStringList settingKeys;

    MicroblogFixture(const QString& key, const QString& secret) : fake(key, secret) {}

    QString sharerId() const { return Sharer::staticSharerClass().sharerId(); }
    void set(const char* name, const QString& value)
    {
        const QString key = PLVServiceSettings::key(sharerId(), QLatin1String(name));
        fnd::Defaults::standard().setValue(key, value);
        settingKeys << key;
    }
    void set(const Settings& values)
    {
        for (const auto& [name, value] : values)
            set(qPrintable(name), value);
    }
    // Listens (the secure paths over TLS with the tests' authority) and makes the sharer once
    // the settings are in place.
    void listen()
    {
        ASSERT_TRUE(fake.listen(Fake::Transport::SecureOverTls));
        testsupport::trustTestCa();
    }
    void make()
    {
        sharer = std::make_unique<Sharer>();
        sharer->setShareDelegate(&rec);
    }
    void TearDown() override
    {
        sharer.reset();
        for (const QString& k : settingKeys)
            fnd::Defaults::standard().remove(k);
        fnd::Defaults::standard().remove(sharerId() + QStringLiteral("_isFollow"));
        testsupport::trustTestCa(false);
        PlovikScreens::TearDown();
    }
    static bool waitFor(const std::function<bool()>& done) { return qqtest::QQFixture::waitFor(done); }
    static fnd::Image panorama() { return qqtest::QQFixture::panorama(); }
    bool login()
    {
        sharer->authorize();
        return waitFor([&] { return rec.ended({"authFinished", "authFailed", "authCancelled"}); });
    }
    bool share(const PLVItem& item)
    {
        rec.calls.clear();
        sharer->setItem(item);
        sharer->share();
        return waitFor([&] { return rec.ended({"finished", "failed", "cancelled"}); });
    }
    // The share's outcome reports (anything but "started").
    QStringList outcomes() const
    {
        QStringList out;
        for (const QString& c : rec.calls)
            if (c == "finished" || c == "cancelled" || c.startsWith("failed"))
                out << c;
        return out;
    }
    QString stored(const char* name) const { return PLV::getAuthValueForKey(QLatin1String(name), sharerId()); }
    QString refusals() const { return fake.refusals().join('\n'); }
};

} // namespace microblogtest
