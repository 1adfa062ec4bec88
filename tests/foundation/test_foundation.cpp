/*
 * Exercises the fnd layer: strings tables, bundles, the clock, dispatch queues, settings files,
 * the defaults store and property lists. Tests that need files write them into a QTemporaryDir of
 * their own and then point the code under test at it. The clock is driven through static calls, so
 * its manual mode is not tied to the life of a test's objects. The program brings its own main
 * because it also serves as its own child process: with PANO_CLOCK_EXIT_CHILD set it runs no
 * tests, leaves delayed calls pending when its application goes, and answers the parent test
 * through its exit code.
 */
#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "foundation/DispatchQueue.h"
#include "foundation/MainThread.h"
#include "../support/ChildProcess.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QFile>
#include <QDateTime>
#include <QLine>
#include <QRect>
#include <QSettings>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

TEST(StringsTable, ParsesEntriesEscapesAndComments)
{
    // The six blanks inside the quotes belong to the key. The escapes in the values reach the
    // parser as written, backslash included, and are resolved there, not by the C++ literal.
    const auto t = fnd::parseStringsTable(QStringLiteral(
        "/* header */\n\"      Start\" = \"      Start\";\n// line\n\"app_name\" = \"Pano \\\"X\\\"\";\n"
        "\"multi\" = \"a\\nb\";"));
    EXPECT_EQ(t.value("      Start"), "      Start");
    EXPECT_EQ(t.value("app_name"), "Pano \"X\"");
    EXPECT_EQ(t.value("multi"), "a\nb");
    EXPECT_EQ(t.size(), 3);
}

TEST(Bundle, MissingKeyShowsKeyOrDefault)
{
    QTemporaryDir dir;
    QFile f(dir.path() + "/Localizable.strings");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\"Home\" = \"Home page\";\n");
    f.close();
    fnd::Bundle b(dir.path());
    EXPECT_EQ(b.localizedString("Home"), "Home page");
    EXPECT_EQ(b.localizedString("Nope"), "Nope");
    EXPECT_EQ(b.localizedString("Nope", "fallback"), "fallback");
    // With the table named "Other", for which the folder has no file, the key itself comes back;
    // the translation in Localizable.strings is not borrowed.
    EXPECT_EQ(b.localizedString("Home", QString(), "Other"), "Home");
}

TEST(Clock, ManualModeFiresInDueOrderAndHonoursCancel)
{
    fnd::Clock::setManual(true);
    std::vector<int> order;
    QObject ctx;
    // Queued out of due order: 0.6, 0.3 and 0.1. With the middle one cancelled, 0.59 reaches just
    // the call due at 0.1, and 0.02 more makes 0.61 and reaches the one at 0.6.
    fnd::Clock::schedule(0.6, &ctx, [&] { order.push_back(2); });
    auto id = fnd::Clock::schedule(0.3, &ctx, [&] { order.push_back(9); });
    fnd::Clock::schedule(0.1, &ctx, [&] { order.push_back(1); });
    fnd::Clock::cancel(id);
    fnd::Clock::advance(0.59);
    EXPECT_EQ(order, std::vector<int>({1}));
    fnd::Clock::advance(0.02);
    EXPECT_EQ(order, std::vector<int>({1, 2}));
    {
        // The context object dies while its call is pending, which must drop the call: the advance
        // by 1 passes its due time and order still holds two entries.
        QObject gone;
        fnd::Clock::schedule(0.1, &gone, [&] { order.push_back(3); });
    }
    fnd::Clock::advance(1);
    EXPECT_EQ(order.size(), 2u);
}

TEST(Clock, FrameListenersTickSixtyTimesASecond)
{
    fnd::Clock::setManual(true);
    int ticks = 0;
    int tok = fnd::Clock::addFrameListener([&] { ++ticks; });
    fnd::Clock::advance(1.0);
    fnd::Clock::removeFrameListener(tok);
    EXPECT_NEAR(ticks, 60, 1);
}

TEST(DispatchQueue, SerialOrderOnOneThread)
{
    fnd::DispatchQueue q("sampleQueue");
    std::vector<int> seen;
    // The blocks append to seen on the queue's thread without a lock. This relies on the queue
    // running one block at a time, and on the sync below waiting behind all hundred before this
    // thread reads seen.
    for (int i = 0; i < 100; ++i)
        q.async([&seen, i] { seen.push_back(i); });
    bool onQueue = false;
    q.sync([&] { onQueue = q.isCurrent(); });
    EXPECT_TRUE(onQueue);
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
}

TEST(DispatchQueue, ReleasedFromItsOwnBlockStillRunsWhatIsQueued)
{
    // A queue's owner may let go of it on the queue itself (its last block holding the last
    // reference); the blocks queued behind must still run, on a thread whose state is alive.
    auto q = std::make_shared<fnd::DispatchQueue>("sampleQueue");
    // Needed for queueing after q has been moved away. It may be used only while the gate is shut;
    // once the reset has run, it points at a destroyed queue.
    fnd::DispatchQueue* raw = q.get();
    std::mutex gate;
    gate.lock();
    raw->async([&gate] { std::lock_guard hold(gate); }); // nothing runs until all is queued
    // The move leaves this block holding the last reference, and mutable lets it reset its
    // captured copy. The queue is therefore released on its own thread, with three blocks still
    // behind this one.
    raw->async([q = std::move(q)]() mutable { q.reset(); });
    std::mutex m;
    std::condition_variable cv;
    int after = 0;
    for (int i = 0; i < 3; ++i)
        raw->async([&] {
            std::lock_guard lk(m);
            ++after;
            cv.notify_all();
        });
    gate.unlock();
    std::unique_lock lk(m);
    EXPECT_TRUE(cv.wait_for(lk, std::chrono::seconds(5), [&] { return after == 3; })) << after << " of 3 ran";
}

TEST(SettingsFile, ReadsKeysGroupsAndQuotesAndNamesTheLinesItSkips)
{
    const QByteArray text = "# comment\n"
                            "; another\n"
                            "\n"
                            "  PhotoAlbumFolder =  /tmp/My Album  \n"
                            "Quoted = \"  padded  \"\n"
                            "Empty =\n"
                            "[General]\n"
                            "CameraBackend=none\n"
                            "[Ads]\n"
                            "ServiceURL = https://ads.example/a=b\n"
                            "no equals sign here\n"
                            "= no key\n"
                            "Open = \"unterminated\n"
                            "[broken\n"
                            "\xff\xfe = bytes\r\n"
                            "Folder = /tmp/caf\xc3\n"; // not UTF-8: read with a replacement, it would be another folder
    const fnd::SettingsFile f = fnd::SettingsFile::parse(text);
    EXPECT_EQ(f.values.value("PhotoAlbumFolder"), "/tmp/My Album");
    EXPECT_EQ(f.values.value("Quoted"), "  padded  ");
    EXPECT_TRUE(f.values.contains("Empty"));
    // Keys under [General] get no prefix, while ServiceURL under [Ads] is found as Ads/ServiceURL.
    EXPECT_EQ(f.values.value("CameraBackend"), "none");
    EXPECT_EQ(f.values.value("Ads/ServiceURL"), "https://ads.example/a=b") << "only the first = splits";
    EXPECT_FALSE(f.values.contains("Open"));
    EXPECT_EQ(f.problems, (QStringList{"line 11: expected Key = value", "line 12: the key before = is missing",
                                       "line 13: the value's closing \" is missing",
                                       "line 14: a group name goes between [ and ]", "line 15: not UTF-8 text",
                                       "line 16: not UTF-8 text"}));
    EXPECT_FALSE(f.values.contains("Folder"));
    EXPECT_EQ(f.values.size(), 5);
}

TEST(Settings, TheFileWinsThenTheDefaultsStoreThenTheBuiltInValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("InFile = from the file\nInBoth = from the file\nBlank =\n");
    }
    fnd::Defaults::setStoragePath(dir.filePath("defaults.ini"));
    fnd::Settings::setStoragePath(path);
    fnd::Defaults::standard().setValue("InBoth", "from the store");
    fnd::Defaults::standard().setValue("InStore", "from the store");
    fnd::Defaults::standard().setValue("Blank", "from the store");
    fnd::Defaults::standard().setValue("List", QStringList{"48.1", "11.5"});
    EXPECT_EQ(fnd::Settings::value("InFile", "built in"), "from the file");
    EXPECT_EQ(fnd::Settings::value("InBoth", "built in"), "from the file");
    EXPECT_EQ(fnd::Settings::value("InStore", "built in"), "from the store");
    EXPECT_EQ(fnd::Settings::value("Blank", "built in"), "from the store") << "an empty value sets nothing";
    EXPECT_EQ(fnd::Settings::value("List"), "48.1, 11.5");
    EXPECT_EQ(fnd::Settings::value("Nowhere", "built in"), "built in");
    EXPECT_FALSE(fnd::Settings::isSet("Nowhere"));
    // Changes to the file are seen after a reload.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("Nowhere = now here\n");
    }
    fnd::Settings::reload();
    EXPECT_EQ(fnd::Settings::value("Nowhere", "built in"), "now here");
    // Leaves Settings on a path with no file, so that the values above do not answer lookups made
    // by later tests.
    fnd::Settings::setStoragePath(dir.filePath("absent.ini"));
    // Written now, while the folder is there: a write at the process's exit would make it again.
    fnd::Defaults::standard().synchronize();
}

namespace {
// A binary property list of one dictionary entry: the key and the value as string objects
// (marker and content bytes).
QByteArray binaryList(const QByteArray& key, const QByteArray& value)
{
    // Objects are laid down in the order dictionary, key, value, and their offsets are noted on
    // the way. For the plain case below (a 3-byte key and a 2-byte value) they are 8, 11 and 14,
    // and the offset table starts at 16.
    QByteArray d("bplist00");
    const int dict = int(d.size());
    d += QByteArray("\xd1\x01\x02", 3);
    const int keyAt = int(d.size());
    d += key;
    const int valueAt = int(d.size());
    d += value;
    const int table = int(d.size());
    // One byte per offset, so the builder works only while offsets stay below 256.
    d += char(dict);
    d += char(keyAt);
    d += char(valueAt);
    // The 32-byte trailer starts here: six unused bytes, two sizes, then three 8-byte big-endian
    // numbers.
    d += QByteArray(6, '\0');
    d += char(1); // offset size
    d += char(1); // reference size
    d += QByteArray(7, '\0') + char(3); // objects
    d += QByteArray(8, '\0');           // top object
    d += QByteArray(7, '\0') + char(table);
    return d;
}
} // namespace

TEST(PropertyList, ABinaryListWithANulInAKeyIsRefusedAndOneInAValueIsRead)
{
    // A marker's high half gives the kind (5 ASCII, 6 UTF-16), its low half the number of
    // characters: 0x62 is followed by two units in four bytes. Lengths are passed because a NUL
    // would end the literal early, and "\x52" stands apart from "ab" because a and b would be read
    // as further hex digits.
    struct Case {
        const char* what;
        QByteArray key;
        QByteArray value;
        QStringList keys; // none: refused
    } cases[] = {
        {"plain", QByteArray("\x52" "ab", 3), QByteArray("\x51" "v", 2), {"ab"}},
        {"NUL in a value", QByteArray("\x51" "k", 2), QByteArray("\x53" "a\0b", 4), {"k"}},
        {"NUL in an ASCII key", QByteArray("\x53" "a\0b", 4), QByteArray("\x51" "v", 2), {}},
        {"NUL in a UTF-16 key", QByteArray("\x62\0a\0\0", 5), QByteArray("\x51" "v", 2), {}},
    };
    for (const Case& c : cases) {
        fnd::Error error;
        const QVariant read = fnd::PropertyList::fromData(binaryList(c.key, c.value), &error);
        // A refused list gives no keys and sets the error; one that is read gives its key and
        // leaves the error null. The two must not mix.
        EXPECT_EQ(read.toMap().keys(), c.keys) << c.what;
        EXPECT_EQ(error.isNull(), !c.keys.isEmpty()) << c.what;
    }
}

namespace {
// The kinds of value the app keeps in the defaults store, under keys of every shape.
struct StoredValue {
    const char* key;
    QVariant value;
};
std::vector<StoredValue> storedValues()
{
    // Many of these texts would be misread if written bare in an INI line: a comma makes a list, a
    // leading @ opens a typed form, blanks at the ends are trimmed. General is also the section
    // name the format itself uses for keys without a group.
    return {
        {"Text", QStringLiteral("plain")},
        {"Commas", QStringLiteral("hello, world; x=y")},
        {"Quotes", QStringLiteral("say \"hi\" \\ back")},
        {"Blanks", QStringLiteral("  lead and trail\t ")},
        {"Lines", QStringLiteral("one\ntwo\r\nthree")},
        {"At", QStringLiteral("@Variant(not really)")},
        {"Nul", QString::fromUtf8("a\0b", 3)},
        {"Unicode", QStringLiteral("Z\u00fcrich \u6771\u4eac \U0001F600")},
        {"Count", 42},
        {"Big", qint64(1) << 40},
        {"Ratio", 0.25},
        {"Flag", true},
        {"Off", false},
        {"Favorites", QStringList{"PLVTwitter", "PLVFlickr"}},
        {"One", QStringList{"only"}},
        {"None", QStringList{}},
        {"AtItems", QStringList{"@x", "a,b", " sp "}},
        {"PLVFacebook/expiry", QDateTime(QDate(2031, 5, 1), QTime(10, 0, 30))},
        {"Utc", QDateTime(QDate(2030, 1, 2), QTime(3, 4), Qt::UTC)},
        {"PLVShareMenuExcluded", QVariantMap{{"PLVTwitter", "1"}, {"PLVQQ", "1"}}},
        {"Group/Sub/Key", QStringLiteral("deep")},
        {"Key With Space/\u00fc", QStringLiteral("x")},
        {"general", QStringLiteral("g")},
        {"General/x", QStringLiteral("in a section named General")},
    };
}
// The value read back as the app reads that kind.
::testing::AssertionResult readsBack(const QVariant& written, const QVariant& read)
{
    // An INI file holds text, so 42 may come back as a string. Both sides are converted to the
    // kind that was written, as comparing the variants directly would fail on the type.
    bool same = false;
    switch (written.typeId()) {
    case QMetaType::QStringList: same = read.toStringList() == written.toStringList(); break;
    case QMetaType::QDateTime: same = read.toDateTime() == written.toDateTime(); break;
    case QMetaType::QVariantMap: same = read.typeId() == QMetaType::QVariantMap && read.toMap() == written.toMap(); break;
    case QMetaType::Bool: same = read.toBool() == written.toBool(); break;
    default: same = read.toString() == written.toString();
    }
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wrote " << written.toString().toStdString() << " ("
                                         << written.typeName() << "), read " << read.toString().toStdString()
                                         << " (" << read.typeName() << ")";
}
// A copy under a new name: QSettings keeps what it read of a file for the process, by its name.
QString copied(const QString& from, const QString& to)
{
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to));
    return to;
}
} // namespace

TEST(DefaultsStore, ReadsWhatItWroteBeforeAndWritesWhatQSettingsReads)
{
    QTemporaryDir dir;
    const auto values = storedValues();
    // A file as the store wrote it with QSettings' own INI format.
    {
        QSettings before(dir.filePath("before.ini"), QSettings::IniFormat);
        for (const auto& v : values)
            before.setValue(v.key, v.value);
    }
    {
        const fnd::Defaults old(copied(dir.filePath("before.ini"), dir.filePath("old.ini")));
        for (const auto& v : values)
            EXPECT_TRUE(old.contains(v.key) && readsBack(v.value, old.value(v.key))) << v.key;
    }
    // The store's own writing, read back by a new store and by QSettings' INI format.
    {
        fnd::Defaults now(dir.filePath("now.ini"));
        for (const auto& v : values)
            now.setValue(v.key, v.value);
        now.synchronize();
    }
    const fnd::Defaults again(copied(dir.filePath("now.ini"), dir.filePath("again.ini")));
    // The same written file goes to two readers, each with its own copy, so a form that only the
    // store understands would fail here.
    QSettings ini(copied(dir.filePath("now.ini"), dir.filePath("ini.ini")), QSettings::IniFormat);
    for (const auto& v : values) {
        // Present, so that a false or an empty list is read back, not taken for a missing key.
        EXPECT_TRUE(again.contains(v.key) && readsBack(v.value, again.value(v.key))) << v.key;
        EXPECT_TRUE(ini.contains(v.key) && readsBack(v.value, ini.value(v.key))) << v.key;
    }
}

TEST(DefaultsStore, StoredFormsOfOtherTypesReadAsAbsent)
{
    QTemporaryDir dir;
    {
        // Apart from Good, QSettings stores these in typed forms that begin with @. Numbers is
        // refused for the int inside it; the map of strings in the test before has to be readable.
        QSettings other(dir.filePath("other.ini"), QSettings::IniFormat);
        other.setValue("Good", "kept");
        other.setValue("Rect", QRect(1, 2, 3, 4));
        other.setValue("Size", QSize(3, 4));
        other.setValue("Point", QPoint(1, 2));
        other.setValue("Bytes", QByteArray("abc"));
        other.setValue("Line", QLine(1, 2, 3, 4));
        other.setValue("Numbers", QVariantMap{{"n", 5}});
    }
    const QString path = copied(dir.filePath("other.ini"), dir.filePath("defaults.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // A polygon whose point count comes from the text (QSettings' INI format asks for gigabytes),
        // with and without a key, and a list with a stored form in it.
        f.write("Polygon=@Variant(\\0\\0\\0G\\\\05)\n=@Variant(\\0\\0\\0G\\\\05)\nList = a, @Rect(1 2 3 4)\n");
    }
    const QStringList absent{"Rect", "Size", "Point", "Bytes", "Line", "Numbers", "Polygon", "List"};
    // The first round reads the file as QSettings and the append left it, the second what the
    // first round's synchronize() wrote. Good must survive the rewriting, and After holds 0, then
    // 1.
    for (int round = 0; round < 2; ++round) {
        fnd::Defaults defaults(path);
        EXPECT_EQ(defaults.stringForKey("Good"), "kept");
        for (const QString& key : absent) {
            EXPECT_FALSE(defaults.contains(key)) << key.toStdString();
            EXPECT_EQ(defaults.value(key, "absent"), "absent") << key.toStdString();
        }
        // Writing keeps what it can read and drops the rest.
        defaults.setValue("After", round);
        defaults.synchronize();
        EXPECT_EQ(fnd::Defaults(copied(path, dir.filePath("copy.ini"))).integerForKey("After"), round);
    }
    // A bundle's Info.ini is read the same way.
    {
        QFile f(dir.filePath("Info.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Info]\nCFBundleVersion = 1.2\nEvil = @Rect(1 2 3 4)\n");
    }
    const fnd::Bundle bundle(dir.path());
    EXPECT_EQ(bundle.infoValue("CFBundleVersion"), "1.2");
    EXPECT_FALSE(bundle.infoValue("Evil").isValid());
}

namespace {
// In a child process: an application with delayed calls still pending when it goes. They can
// never fire; nothing of them (timers, what the calls hold) may outlive the application.
int pendingAtExitChild(int argc, char** argv)
{
    // Serves as a leak counter: each pending call holds a copy, so the count is back at 1 only
    // when the three calls have been destroyed.
    auto held = std::make_shared<int>(0);
    fnd::Clock::TimerId ids[3];
    {
        QCoreApplication app(argc, argv);
        QObject context;
        ids[0] = fnd::Clock::schedule(30, nullptr, [held] {});
        ids[1] = fnd::Clock::schedule(60, &context, [held] {});
        ids[2] = fnd::Clock::schedule(0, nullptr, [held] {}); // due, but the loop never runs
    }
    // Asked after the application has gone. Exit code 3 means the clock still lists a call, 4 that
    // something a call captured is still alive.
    for (auto id : ids)
        if (fnd::Clock::isPending(id))
            return 3;
    return held.use_count() == 1 ? 0 : 4;
}
} // namespace

TEST(Clock, CallsPendingWhenTheApplicationGoesAreDropped)
{
    // Starts this same program with the variable main() looks for. A separate process is needed
    // because the application object of the test run lives until the last test has ended.
    const testsupport::ChildRun child = testsupport::runSelf({}, {"PANO_CLOCK_EXIT_CHILD=1"}, 60000);
    ASSERT_TRUE(child.finished);
    EXPECT_TRUE(child.normalExit);
    EXPECT_EQ(child.exitCode, 0) << child.standardError.toStdString();
}

int main(int argc, char** argv)
{
    // Checked before the application below is made: the child creates and destroys its own
    // QCoreApplication, and a process may have only one at a time.
    if (qEnvironmentVariableIsSet("PANO_CLOCK_EXIT_CHILD"))
        return pendingAtExitChild(argc, argv);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
