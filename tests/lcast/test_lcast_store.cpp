// The promotion library's local state: the launch counter and first-start flag, the display
// records across launches, the keyed archive they live in (read back through libplist, and a
// damaged or foreign file ignored), the server clock and the text measure.
#include "LCastTestSupport.h"

#include <plist/plist.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTimeZone>
#include <cstdlib>

using namespace lctest;

namespace {
// Checks what the library keeps on the device between launches, with a clock that the test moves
// by hand. Display records go through a save to an archive file and back; the tests look at that
// file from outside with libplist, or replace it with broken bytes and read it through the
// library. The server clock is worked out from the last received time and the device time that has
// passed since, so the test clock has to be installed before a server time is saved.
struct Store : LCastTest {
    QString archivePath() const { return LCastUtil::dataFilePath(QString::fromLatin1(kLCLocalAppInfoFileName)); }
    void writeArchive(const QByteArray& bytes) const
    {
        // The documents directory may not exist before the library's first save. Opening for
        // writing then replaces whatever the file held.
        QDir().mkpath(LCastUtil::documentsDirectory());
        QFile f(archivePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readArchive() const
    {
        QFile f(archivePath());
        // A file that cannot be opened reads as empty bytes, which the caller's check of the
        // header then reports.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The device's clock, moved by the test.
    QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(9, 0, 0), QTimeZone::utc());
    void useTestClock()
    {
        // The source reads the member at each call, so a change to now moves the library's clock
        // at once.
        LCastUtil::setCurrentDateSource([this] { return now; });
    }
};

LCLocalDisplayAppDO record(const QString& id, const QString& begin, const QString& shows, const QString& launch,
                           const QString& type)
{
    return LCLocalDisplayAppDO{id, begin, shows, launch, type};
}
} // namespace

// The counter is handed out as text and starts at "0" when nothing is stored.
TEST_F(Store, LaunchCountingAndTheFirstStartFlag)
{
    EXPECT_EQ(LCastUtil::getStartTimes(), "0") << "no launch counted yet";
    EXPECT_FALSE(LCastUtil::isAppFirstStarted());
    struct Step {
        const char* what;
        bool acknowledgedBefore; // the server acknowledged the first-start report before this launch
        QString startTimes;
        bool firstStart;
    };
    // The flag is set at the first counted launch only, and stays until acknowledged.
    const Step steps[] = {
        {"first launch", false, "1", true},
        {"second launch, not yet acknowledged", false, "2", true},
        {"third launch, after the acknowledgement", true, "3", false},
        {"fourth launch", false, "4", false},
    };
    for (const Step& s : steps) {
        // The acknowledgement comes between two launches: launch 2 still sees the flag, and launch
        // 3 is the first without it. Counting further launches must not set it again.
        if (s.acknowledgedBefore)
            LCastUtil::setAPPFirstStarted(false);
        LCastUtil::countAndSaveStartTimes();
        EXPECT_EQ(LCastUtil::getStartTimes(), s.startTimes) << s.what;
        EXPECT_EQ(LCastUtil::isAppFirstStarted(), s.firstStart) << s.what;
    }
    // Stored in the defaults under the library's keys.
    EXPECT_EQ(fnd::Defaults::standard().integerForKey(kLoftcastAppStartTimes), 4);
}

TEST_F(Store, DisplayRecordsAcrossLaunches)
{
    useTestClock();
    // At 09:00:00 on the device the server says 08:00:00, so the begin times below follow the
    // server's clock, one hour behind the device.
    LCastUtil::saveServerTime(QStringLiteral("2026-03-14-08-00-00"));
    struct Show {
        int launch;
        const char* app;
        const char* type;
    };
    const Show shows[] = {
        {1, "42", "1"}, {1, "42", "1"}, {1, "42", "1"}, // one record, shown three times
        {1, "42", "2"},                                   // same app in another view: its own record
        {1, "7", "1"},
        {2, "42", "1"},                                   // next launch: a new record
    };
    int launch = 0;
    for (const Show& s : shows) {
        // Counts launches until the one this display belongs to, so the four later displays of
        // launch 1 do not count again.
        while (launch < s.launch) {
            LCastUtil::countAndSaveStartTimes();
            ++launch;
        }
        // Each display comes 10 s after the one before. The fourth is therefore stamped 08:00:40
        // and the sixth 08:01:00.
        now = now.addSecs(10);
        LCastUtil::saveDisplayInfoWithAppID(QString::fromLatin1(s.app), QString::fromLatin1(s.type));
    }
    // App, view type and launch together decide which record a display belongs to. The first three
    // displays share all three, so the count reaches 3 while the begin time stays that of the
    // first one.
    const QList<LCLocalDisplayAppDO> expected = {
        record("42", "2026-03-14-08-00-10", "3", "1", "1"),
        record("42", "2026-03-14-08-00-40", "1", "1", "2"),
        record("7", "2026-03-14-08-00-50", "1", "1", "1"),
        record("42", "2026-03-14-08-01-00", "1", "2", "1"),
    };
    EXPECT_EQ(LCastUtil::getLocalAppInfoList(), expected);
}

TEST_F(Store, ArchiveIsAKeyedArchiveThatLibplistReadsBack)
{
    // The third record has a null id but an empty begin time. The archive must keep them apart:
    // the null one refers to the null object, the empty one to a string of no length.
    const QList<LCLocalDisplayAppDO> records = {
        record("42", "2026-03-14-01-02-03", "3", "5", "1"),
        record("7", "2026-03-14-01-02-03", "1", "5", "3"), // shares its begin time and launch with the first
        record(QString(), "", "1", "6", "2"),             // a missing id is the archive's null
    };
    ASSERT_TRUE(LCastUtil::saveLocalAppInfoList(records));
    const QByteArray bytes = readArchive();
    ASSERT_TRUE(bytes.startsWith("bplist00"));

    // The object graph, read with libplist alone.
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    ASSERT_NE(root, nullptr);
    // libplist hands out an allocated copy of the string, which has to be freed here. If the node
    // is no string, the pointer stays null and the result is a null string.
    auto str = [](plist_t n) {
        char* v = nullptr;
        plist_get_string_val(n, &v);
        QString s = v ? QString::fromUtf8(v) : QString();
        std::free(v);
        return s;
    };
    // Objects in a keyed archive refer to each other by their index in "$objects". A plain integer
    // in that place would be a different node type, so the type is checked too.
    auto uid = [](plist_t n) {
        uint64_t v = 0;
        EXPECT_EQ(plist_get_node_type(n), PLIST_UID);
        plist_get_uid_val(n, &v);
        return uint32_t(v);
    };
    EXPECT_EQ(str(plist_dict_get_item(root, "$archiver")), "NSKeyedArchiver");
    uint64_t version = 0;
    plist_get_uint_val(plist_dict_get_item(root, "$version"), &version);
    EXPECT_EQ(version, 100000u);
    plist_t objects = plist_dict_get_item(root, "$objects");
    // Index 0 is kept for the null object, which is why a reference of 0 stands for a missing
    // value further down.
    EXPECT_EQ(str(plist_array_get_item(objects, 0)), "$null");
    // The way to the list: "$top" holds a reference under the library's key, and that index in
    // "$objects" is the array. Its records are references again, resolved one by one in the loop.
    plist_t array = plist_array_get_item(objects, uid(plist_dict_get_item(plist_dict_get_item(root, "$top"), kLCLocalAppInfoArray)));
    plist_t arrayClass = plist_array_get_item(objects, uid(plist_dict_get_item(array, "$class")));
    EXPECT_EQ(str(plist_dict_get_item(arrayClass, "$classname")), "NSMutableArray");
    plist_t refs = plist_dict_get_item(array, "NS.objects");
    ASSERT_EQ(plist_array_get_size(refs), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        plist_t rec = plist_array_get_item(objects, uid(plist_array_get_item(refs, i)));
        plist_t cls = plist_array_get_item(objects, uid(plist_dict_get_item(rec, "$class")));
        EXPECT_EQ(str(plist_dict_get_item(cls, "$classname")), "LCLocalDisplayAppDO");
        // The list holds the class itself and its base class; only the length is checked.
        EXPECT_EQ(plist_array_get_size(plist_dict_get_item(cls, "$classes")), 2u);
        const std::pair<const char*, QString> fields[] = {
            {kEncodeLocalADDisplayAppID, records[i].appId},
            {kEncodeLocalADDisplayAppBeginTime, records[i].beginTime},
            {kEncodeLocalADDisplayAppShowTims, records[i].showTimes},
            {kEncodeLocalADDisplayAppStartTimes, records[i].appStartTimes},
            {kEncodeLocalADDisplayAlertType, records[i].alertType},
        };
        for (const auto& [key, value] : fields) {
            const uint32_t u = uid(plist_dict_get_item(rec, key));
            if (value.isNull())
                EXPECT_EQ(u, 0u) << key << " of record " << i << " is the null object";
            else
                EXPECT_EQ(str(plist_array_get_item(objects, u)), value) << key << " of record " << i;
        }
    }
    // Frees the whole tree. The nodes fetched above belong to it and must not be used after this.
    plist_free(root);

    // And the library reads its own archive back.
    EXPECT_EQ(LCastUtil::getLocalAppInfoList(), records);
}

TEST_F(Store, ForeignOrDamagedArchivesReadAsNoRecords)
{
    // Files that are not this list: each is ignored, and the next save replaces it.
    auto foreign = [](const std::function<void(plist_t root)>& change) {
        // Each case starts from a valid archive of one record and changes one thing, so the reason
        // for a refusal is known.
        const QByteArray good = LCDisplayArchive::encode({record("1", "b", "1", "1", "1")});
        plist_t root = nullptr;
        plist_from_bin(good.constData(), uint32_t(good.size()), &root);
        change(root);
        char* bin = nullptr;
        uint32_t len = 0;
        plist_to_bin(root, &bin, &len);
        // The bytes are copied before libplist's own buffer is freed.
        QByteArray out(bin, len);
        std::free(bin);
        plist_free(root);
        return out;
    };
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty file", QByteArray()},
        {"text", "appId=42\n"},
        {"XML property list", "<?xml version=\"1.0\"?><plist><dict/></plist>"},
        {"other archiver", foreign([](plist_t r) { plist_dict_set_item(r, "$archiver", plist_new_string("Other")); })},
        {"top key missing", foreign([](plist_t r) { plist_dict_set_item(r, "$top", plist_new_dict()); })},
        {"top refers past the objects", foreign([](plist_t r) {
             // The archive has far fewer than 1000 objects, so this index must be checked before
             // it is followed.
             plist_dict_set_item(plist_dict_get_item(r, "$top"), kLCLocalAppInfoArray, plist_new_uid(999));
         })},
        {"objects not a list", foreign([](plist_t r) { plist_dict_set_item(r, "$objects", plist_new_string("x")); })},
        {"a field that is a number", foreign([](plist_t r) {
             plist_t objects = plist_dict_get_item(r, "$objects");
             for (uint32_t i = 0; i < plist_array_get_size(objects); ++i) {
                 plist_t o = plist_array_get_item(objects, i);
                 // The class descriptions and the array are dictionaries in the same list. Only
                 // the record has the app id key, so only the record gets a number in place of its
                 // reference.
                 if (plist_get_node_type(o) == PLIST_DICT && plist_dict_get_item(o, kEncodeLocalADDisplayAppID))
                     plist_dict_set_item(o, kEncodeLocalADDisplayAppID, plist_new_uint(5));
             }
         })},
    };
    for (const auto& [what, bytes] : cases) {
        writeArchive(bytes);
        EXPECT_TRUE(LCastUtil::getLocalAppInfoList().isEmpty()) << what;
    }
    // The last broken file is still in place. The save starts from an empty list, so exactly one
    // record is left afterwards.
    LCastUtil::saveDisplayInfoWithAppID("9", "3");
    ASSERT_EQ(LCastUtil::getLocalAppInfoList().size(), 1);
    EXPECT_EQ(LCastUtil::getLocalAppInfoList().first().appId, "9");
}

TEST_F(Store, RandomlyDamagedArchivesNeverCrashAndNeverYieldForeignRecords)
{
    QList<LCLocalDisplayAppDO> records;
    for (int i = 0; i < 6; ++i)
        records << record(QString::number(40 + i), "2026-03-14-01-02-03", QString::number(i + 1), "5", QString::number(i % 3 + 1));
    const QByteArray good = LCDisplayArchive::encode(records);
    // The fixed seed gives the same damage in each run, so a failing round can be repeated.
    QRandomGenerator rng(20);
    int readable = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bad = good;
        // One to six positions are overwritten. A position may come up twice, and a byte may get
        // its old value back, so a round can leave the archive as it was.
        const int flips = 1 + int(rng.bounded(6));
        for (int k = 0; k < flips; ++k)
            bad[int(rng.bounded(bad.size()))] = char(rng.bounded(256));
        // About one round in four also cuts the end off, down to as little as nothing.
        if (rng.bounded(4) == 0)
            bad.truncate(int(rng.bounded(bad.size())));
        const auto decoded = LCDisplayArchive::decode(bad);
        // Damage inside a text can leave the archive readable, so a result is allowed. Its size is
        // what matters: at most 14 records from the 6 that were written.
        if (decoded) {
            ++readable;
            EXPECT_LE(decoded->size(), records.size() + 8) << "round " << round;
        }
    }
    // Through the file as well: the library starts from nothing and writes a good file again.
    QByteArray bad = good;
    bad[good.size() / 2] = char(0xff);
    // A binary property list ends with a trailer of 32 bytes that locates everything else. Cutting
    // 5 bytes leaves no valid trailer at the end.
    bad.truncate(good.size() - 5);
    writeArchive(bad);
    EXPECT_TRUE(LCastUtil::getLocalAppInfoList().isEmpty());
    ASSERT_TRUE(LCastUtil::saveLocalAppInfoList(records));
    EXPECT_EQ(LCastUtil::getLocalAppInfoList(), records);
    // The number goes into the test report and is not checked, since it depends on which bytes the
    // damage hit.
    RecordProperty("readable_mutations", readable);
}

TEST_F(Store, ServerClock)
{
    useTestClock();
    // A server time, the seconds that pass on the device after it arrives, and the server time
    // expected then.
    struct Case {
        const char* what;
        const char* received;
        int secondsLater;
        const char* expected;
    };
    // The pattern has a 12-hour clock and no morning or afternoon mark, so a received hour is read
    // as before noon. 12:30:00 means 00:30:00; 12 hours later it is 12:30:00 on the same day,
    // which prints the same text.
    const Case cases[] = {
        {"03:04:05 received 90 s ago", "2026-03-14-03-04-05", 90, "2026-03-14-03-05-35"},
        {"just received", "2026-03-14-03-04-05", 0, "2026-03-14-03-04-05"},
        {"across midnight of the 12-hour clock: 11:59:50 + 15 s", "2026-03-14-11-59-50", 15, "2026-03-14-12-00-05"},
        {"hour 12 is the first hour of the day: 12 hours later is the same day", "2026-03-14-12-30-00", 12 * 3600,
         "2026-03-14-12-30-00"},
        {"into the next day", "2026-12-31-11-59-59", 12 * 3600 + 1, "2027-01-01-12-00-00"},
    };
    for (const Case& c : cases) {
        // Saving also fixes the device time of arrival. Only the difference counts, so the clock
        // need not be put back between cases.
        LCastUtil::saveServerTime(QString::fromLatin1(c.received));
        now = now.addSecs(c.secondsLater);
        EXPECT_EQ(LCastUtil::calculateCurrentServerTime(), c.expected) << c.what;
    }
    // Whole seconds only: 1.9 s later still shows the same second.
    LCastUtil::saveServerTime(QStringLiteral("2026-03-14-03-04-05"));
    // The fraction is dropped, not rounded: 1.9 s counts as 1, which turns 03:04:05 into 03:04:06.
    now = now.addMSecs(1900);
    EXPECT_EQ(LCastUtil::calculateCurrentServerTime(), "2026-03-14-03-04-06");

    // An unreadable server time: the device's clock at the moment of the answer stands in.
    for (const char* bad : {"", "2026-03-14 03:04:05", "2026-03-14-13-04-05", "2026-02-30-01-00-00", "garbage"}) {
        // The clock is set again for each bad text, so all of them expect the same result:
        // 15:20:00 plus 5 s, printed as 03-20-05 on the 12-hour clock. Hour 13 is refused because
        // that clock has no such hour.
        now = QDateTime(QDate(2026, 3, 14), QTime(15, 20, 0), QTimeZone::utc());
        LCastUtil::saveServerTime(QString::fromLatin1(bad));
        now = now.addSecs(5);
        EXPECT_EQ(LCastUtil::calculateCurrentServerTime(), "2026-03-14-03-20-05") << "'" << bad << "'";
    }
}

TEST_F(Store, DatesInAndOutOfPatterns)
{
    const QDateTime afternoon(QDate(2026, 7, 4), QTime(15, 6, 7), QTimeZone::utc());
    // The server pattern turns 15 o'clock into 03 and the half of the day is lost, so its text
    // cannot be read back to the same moment. The pattern with HH keeps it, as the round trip
    // below shows.
    EXPECT_EQ(LCastUtil::getDateStringByFormateString(kLCServerTimePattern, afternoon), "2026-07-04-03-06-07");
    EXPECT_EQ(LCastUtil::getDateStringByFormateString("yyyy-MM-dd HH:mm:ss", afternoon), "2026-07-04 15:06:07");
    EXPECT_EQ(LCastUtil::getNSDateByString("2026-07-04 15:06:07", "yyyy-MM-dd HH:mm:ss"), afternoon);
    // A text without the seconds must give an invalid date, not a guess with seconds of 0.
    EXPECT_FALSE(LCastUtil::getNSDateByString("2026-07-04 15:06", "yyyy-MM-dd HH:mm:ss").isValid());
}

TEST_F(Store, TextMeasure)
{
    const QFont font(QStringLiteral("Arial"), 17);
    // Null and empty text both measure 0 x 0, without the height of an empty line.
    EXPECT_EQ(LCastUtil::calculateSizeOfString(QString(), font, 200), QSizeF(0, 0));
    EXPECT_EQ(LCastUtil::calculateSizeOfString(QStringLiteral(""), font, 200), QSizeF(0, 0));
    // One short word gives the height of a single line, the yardstick for the wrapped text below.
    const QSizeF one = LCastUtil::calculateSizeOfString(QStringLiteral("Loading"), font, 200);
    const QSizeF wrapped = LCastUtil::calculateSizeOfString(
        QStringLiteral("Loading the list of the maker's other apps, please wait a moment"), font, 200);
    EXPECT_GT(one.width(), 0);
    EXPECT_LE(wrapped.width(), 200);
    EXPECT_GE(wrapped.height(), 2 * one.height()) << "wrapped at word boundaries within the width";
}
