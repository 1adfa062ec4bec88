// The offline queue: what parking writes, what a flush does offline and online, how replays load
// their payloads and leave the list, and what a crafted list file can and cannot do.
#include "PLVOfflineQueue.h"
#include "PeripheryFixture.h"
#include "foundation/PropertyList.h"

#include <QFile>
#include <QRegularExpression>

// The scripted answers of the test services. Nothing sends no report at all, so such a replay can
// end only through the queue's own time limit or with the queue itself.
enum class Outcome { Finish, Fail, Cancel, Nothing };

// A service that may queue; it answers a moment after its send with the scripted outcome and
// notes what it had in hand when it sent.
class PLVParkingService : public PLVSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVParkingService)
public:
    explicit PLVParkingService(QObject* parent = nullptr) : PLVSharer(parent) {}
    // Holds the item by value, so a test can still read what was sent after the replay's service
    // has gone.
    struct Sent {
        PLVItem item;
    };
    // The queue creates the service objects itself, so a test can't reach them; script and record
    // are therefore static. The two subclasses don't redeclare them, so all three classes write to
    // one list.
    static inline Outcome outcome = Outcome::Finish;
    static inline QList<Sent> sent;

    bool send() override
    {
        // Noted before validation, so a refused send counts too. The test with the crafted list
        // relies on this: its image entry without a readable payload still shows up in the list.
        sent.append({item()});
        if (!validateItem())
            return false; // no report: the replay must still end
        sendDidStart();
        // The answer comes 1.0 after the send, which leaves a window in which a test can look at a
        // running replay. The 1.5 in answer() has to stay longer than this delay.
        fnd::Clock::schedule(1.0, this, [this] {
            switch (outcome) {
            case Outcome::Finish: sendDidFinish(); break;
            case Outcome::Fail: sendDidFailWithError(PLV::error("The service said no")); break;
            case Outcome::Cancel: sendDidCancel(); break;
            case Outcome::Nothing: break;
            }
        });
        return true;
    }
};

// The same, behind a login.
class PLVParkingLogin : public PLVParkingService {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVParkingLogin)
public:
    using PLVParkingService::PLVParkingService;
};

// A known class that does not queue.
class PLVOnlineOnly : public PLVParkingService {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVOnlineOnly)
public:
    using PLVParkingService::PLVParkingService;
};

// canShareOffline is what lets addToOfflineQueue accept the class. The four item kinds are
// switched on so that a single service can take every payload case.
PLV_DEFINE_SHARER_CLASS(PLVParkingService, PLVSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Parking");
    c.titleIsLocalized = false;
    c.canShareURL = c.canShareText = c.canShareImage = c.canShareFile = true;
    c.shareRequiresInternetConnection = true;
    c.canShareOffline = true;
})

PLV_DEFINE_SHARER_CLASS(PLVParkingLogin, PLVParkingService, [](PLVSharerClass& c) {
    // Only the login is added. The offline setting comes from the parent class, as the login test
    // shows by parking an item for this class successfully.
    c.requiresAuthentication = true;
})

PLV_DEFINE_SHARER_CLASS(PLVOnlineOnly, PLVParkingService, [](PLVSharerClass& c) { c.canShareOffline = false; })

namespace {

// The default size of 64 x 48 is the one that the replay tests look for after a picture has gone
// through its payload file.
fnd::Image picture(int w = 64, int h = 48) { return testPicture(w, h); }

// A file that can't be opened reads as empty, just like an empty file, so a comparison proves that
// the file exists only when the expected bytes aren't empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives each test a queue over a folder below the test's home directory. Tests look at the result
// from three sides: the list as the queue reads it, the payload files on disk, and the items that
// the services noted.
struct OfflineQueue : PlovikScreens {
    QString folder;
    std::unique_ptr<PLVOfflineQueue> queue;

    void SetUp() override
    {
        PlovikScreens::SetUp();
        // List entries name their sharer by a string, so a class has to be registered before the
        // queue can find it by that name.
        PLVSharerRegistry::add<PLVParkingService>();
        PLVSharerRegistry::add<PLVParkingLogin>();
        PLVSharerRegistry::add<PLVOnlineOnly>();
        // Script and record are static and outlive a test, so each test has to begin by resetting
        // them.
        PLVParkingService::outcome = Outcome::Finish;
        PLVParkingService::sent.clear();
        // The folder isn't created here. A test that puts its own files there before anything has
        // been parked must make it first.
        folder = homeDir->path() + "/Caches/PLV";
        queue = std::make_unique<PLVOfflineQueue>(folder);
    }
    void TearDown() override
    {
        // The queue goes first, then the installed hook is cleared, because one test installs a
        // lambda that captures this fixture and would otherwise be called after the fixture is
        // gone.
        queue.reset();
        PLV::setOfflineQueue(nullptr);
        PlovikScreens::TearDown();
    }
    // Treats a missing list as an empty one. A test that has to tell the two apart asks the queue
    // directly, as the one on failed parking does.
    QVariantList list() const { return queue->getOfflineQueueList().value_or(QVariantList()); }
    // Keeps the order of the list. As parking appends, last() is the uid of the item parked most
    // recently.
    QStringList uids() const
    {
        QStringList out;
        for (const QVariant& v : list())
            out << v.toMap().value("uid").toString();
        return out;
    }
    QStringList payloadFiles() const
    {
        // A folder that doesn't exist yet gives no names, so this also works before the first
        // parking. The filter leaves out directories, which matters where a folder stands in the
        // place of the list file.
        QStringList names = QDir(folder).entryList(QDir::Files);
        names.removeAll("PLVOfflineQueue.plist");
        return names;
    }
    // Starts the replays and lets the main thread run each one's start.
    void flushAndStart(int expectedSends)
    {
        // The flush returns before the sends have happened, hence the wait. expectedSends is
        // compared with everything noted since the last clear, not with this flush alone: a test
        // that already has one send and expects one more passes 2.
        queue->flushOfflineQueue();
        ASSERT_TRUE(waitUntil([&] { return PLVParkingService::sent.size() >= expectedSends; }));
    }
    // Lets the services answer and the replays end.
    void answer()
    {
        // First moves past the delay of the services, then waits for the count of replays to reach
        // zero, since the queue may finish its clean-up after the service has answered.
        settle(1.5);
        ASSERT_TRUE(waitUntil([&] { return queue->runningReplays() == 0; }));
    }
};

} // namespace

TEST_F(OfflineQueue, ParkingWritesTheListEntryAndThePayloadOfEachKind)
{
    const QString path = homeDir->path() + "/photo.png";
    ASSERT_TRUE(picture(40, 30).bitmap().save(path));
    // The value comes first and the key second, so this stores "1" under "follow". It has to
    // survive the trip through the list file, as the whole item dictionary is compared below.
    PLVItem urlItem = PLVItem::URL(QUrl("https://example.org/a b"), "A link");
    urlItem.setCustomValue("1", "follow");
    // The file case gives its length as 15, which is 8 characters, a zero byte and 6 more. Without
    // the length the bytes would end at the zero, and a payload cut off there would go unnoticed.
    struct Case {
        const char* name;
        PLVItem item;
        bool payload;
        QSize pictureSize; // image payloads: the picture's size; file payloads: none
        QByteArray bytes;   // file payloads
    } cases[] = {
        {"text", PLVItem::text("hello"), false, {}, {}},
        {"url", urlItem, false, {}, {}},
        {"image", PLVItem::image(picture(), "pic"), true, QSize(64, 48), {}},
        {"image known by its path", PLVItem::imagePath(path, "pic"), true, QSize(40, 30), {}},
        {"image without a picture", PLVItem::imagePath(homeDir->path() + "/missing.png", "pic"), false, {}, {}},
        {"file", PLVItem::file(QByteArray("%PDF-1.4\0binary", 15), "a.pdf", "application/pdf", "Doc"), true, {},
         QByteArray("%PDF-1.4\0binary", 15)},
    };
    // The form is class, share type, seconds since the epoch and a last number that may be
    // negative. The final "--?" takes the separating dash and an optional minus sign, so both
    // PLVParkingService-3-1700000000-42 and PLVParkingService-3-1700000000--42 match.
    const QRegularExpression uidForm("^PLVParkingService-(\\d)-(\\d+)--?\\d+$");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(queue->addToOfflineQueue(c.item, "PLVParkingService"));
        const QVariantList entries = list();
        // n grows inside the check, so it is 6 after the loop and serves below as the expected
        // length of the stored list.
        ASSERT_EQ(entries.size(), ++n) << "each parking appends one entry, in order";
        const QVariantMap entry = entries.last().toMap();
        // A QVariantMap gives its keys in sorted order, so this compares the exact set of keys and
        // doesn't depend on the order in which they were written.
        EXPECT_EQ(entry.keys(), (QStringList{"item", "sharer", "uid"}));
        EXPECT_EQ(entry.value("sharer").toString(), "PLVParkingService");
        EXPECT_EQ(entry.value("item").toMap(), c.item.dictionaryRepresentation());
        const QString uid = entry.value("uid").toString();
        const auto m = uidForm.match(uid);
        ASSERT_TRUE(m.hasMatch()) << uid.toStdString();
        EXPECT_EQ(m.captured(1).toInt(), c.item.shareType());
        // The uid carries the time of parking; five seconds of difference allow for a slow run.
        EXPECT_LE(qAbs(m.captured(2).toLongLong() - QDateTime::currentSecsSinceEpoch()), 5);
        const QString payload = folder + "/" + uid;
        // An image whose file is missing is still parked, but without a payload, so a listed image
        // entry doesn't prove that there is a payload file.
        EXPECT_EQ(QFile::exists(payload), c.payload);
        if (c.pictureSize.isValid()) {
            const QByteArray jpeg = readAll(payload);
            EXPECT_TRUE(jpeg.startsWith("\xFF\xD8")) << "the picture is kept as JPEG";
            // Only the size is compared, because JPEG is lossy and the pixels needn't match the
            // original.
            EXPECT_EQ(fnd::Image::fromData(jpeg).bitmap().size(), c.pictureSize);
        }
        if (!c.bytes.isEmpty()) {
            EXPECT_EQ(readAll(payload), c.bytes);
        }
    }
    // Three of the six cases have a payload: the image, the image known by its path and the file.
    EXPECT_EQ(payloadFiles().size(), 3);
    // The list is a property-list array on disk, readable by a queue made later.
    EXPECT_EQ(fnd::PropertyList::readFile(folder + "/PLVOfflineQueue.plist").toList().size(), n);
    // A second queue object over the same folder has nothing in memory from the first, so its
    // answer must come from the disk.
    EXPECT_EQ(PLVOfflineQueue(folder).getOfflineQueueList()->size(), n);
}

TEST_F(OfflineQueue, ParkingThatCannotBeWrittenAnswersNoAndLeavesNothing)
{
    // Unknown or not queueing classes are refused.
    EXPECT_FALSE(queue->addToOfflineQueue(PLVItem::text("x"), "PLVNoSuchSharer"));
    // This class is registered, so the refusal comes from its canShareOffline setting and not from
    // a failed lookup.
    EXPECT_FALSE(queue->addToOfflineQueue(PLVItem::text("x"), "PLVOnlineOnly"));
    // A custom value a property list cannot hold: the list write fails, the payload goes again.
    PLVItem odd = PLVItem::image(picture(), "pic");
    odd.setCustomValue(QVariant::fromValue(QPoint(1, 2)), "where");
    EXPECT_FALSE(queue->addToOfflineQueue(odd, "PLVParkingService"));
    EXPECT_TRUE(payloadFiles().isEmpty()) << "no payload without its entry";
    // No value at all, as opposed to an empty list: the failed parking must not leave a list file
    // behind.
    EXPECT_FALSE(queue->getOfflineQueueList());
    // A list path that cannot be replaced (a folder stands there).
    ASSERT_TRUE(QDir().mkpath(folder + "/PLVOfflineQueue.plist"));
    // The folder itself can be written to and only the list can't, so a payload stored for this
    // item has to be removed again when the list write fails.
    EXPECT_FALSE(queue->addToOfflineQueue(PLVItem::file("data", "a.txt", "text/plain", "t"), "PLVParkingService"));
    EXPECT_TRUE(payloadFiles().isEmpty());
}

TEST_F(OfflineQueue, TheSharerParksThroughTheInstalledQueue)
{
    // The sharer needs a connection and may queue, so being offline sends tryToSend() to the
    // installed function and not to send().
    fnd::Reachability::setOverride(fnd::Reachability::Status::NotReachable);
    PLV::setOfflineQueue([this](const PLVItem& item, const QString& id) { return queue->addToOfflineQueue(item, id); });
    PLVParkingService s;
    s.setItem(PLVItem::text("later"));
    // Parking counts as success for the caller, although nothing has been sent yet, which the next
    // check confirms.
    EXPECT_TRUE(s.tryToSend());
    EXPECT_TRUE(PLVParkingService::sent.isEmpty());
    ASSERT_EQ(list().size(), 1);
    EXPECT_EQ(list()[0].toMap().value("item").toMap().value("text").toString(), "later");
}

TEST_F(OfflineQueue, FlushOfflineChangesNothingFlushOnlineReplaysAndEntriesLeaveWhenTheirReplayEnds)
{
    ASSERT_TRUE(queue->addToOfflineQueue(PLVItem::text("one"), "PLVParkingService"));
    ASSERT_TRUE(queue->addToOfflineQueue(PLVItem::file("two", "two.txt", "text/plain", "Two"), "PLVParkingService"));
    // The raw bytes are kept, so the offline flush is caught even if it writes back a list with
    // the same entries in another form.
    const QByteArray before = readAll(queue->offlineQueueListPath());

    fnd::Reachability::setOverride(fnd::Reachability::Status::NotReachable);
    queue->flushOfflineQueue();
    EXPECT_EQ(queue->runningReplays(), 0);
    EXPECT_EQ(readAll(queue->offlineQueueListPath()), before);
    // One payload for two entries, because a text lives wholly in its list entry.
    EXPECT_EQ(payloadFiles().size(), 1);

    fnd::Reachability::setOverride(fnd::Reachability::Status::Reachable);
    flushAndStart(2);
    EXPECT_EQ(queue->runningReplays(), 2);
    EXPECT_EQ(list().size(), 2) << "an entry stays listed while its replay runs";
    // Both entries are still listed at this point, so the queue has to know by itself which of
    // them are already being replayed.
    queue->flushOfflineQueue();
    EXPECT_EQ(queue->runningReplays(), 2) << "a second flush starts nothing twice";
    answer();
    EXPECT_EQ(PLVParkingService::sent.size(), 2);
    EXPECT_TRUE(list().isEmpty());
    EXPECT_TRUE(payloadFiles().isEmpty());
    // With the list empty there is nothing to start. The wait is longer than the delay of a
    // service, so a late extra send would show in the count.
    queue->flushOfflineQueue();
    settle(2);
    EXPECT_EQ(PLVParkingService::sent.size(), 2);
}

TEST_F(OfflineQueue, ReplaysOfImageAndFileEntriesLoadThePayloadAndEndWhateverTheOutcome)
{
    struct Case {
        const char* name;
        PLVItem item;
        Outcome outcome;
        QString end;
    } cases[] = {
        {"image, finished", PLVItem::image(picture(), "pic"), Outcome::Finish, "finished"},
        {"image, failed", PLVItem::image(picture(), "pic"), Outcome::Fail, "failed"},
        {"file, finished", PLVItem::file("bytes", "b.bin", "application/octet-stream", "B"), Outcome::Finish, "finished"},
        {"file, cancelled", PLVItem::file("bytes", "b.bin", "application/octet-stream", "B"), Outcome::Cancel, "cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that sent[0] below belongs to the replay of this case.
        PLVParkingService::sent.clear();
        PLVParkingService::outcome = c.outcome;
        ASSERT_TRUE(queue->addToOfflineQueue(c.item, "PLVParkingService"));
        const QString uid = uids().last();
        QStringList ends;
        // The lambda writes to a list that lives for one round of the loop. The connection is
        // therefore cut before the round ends; otherwise the next replay would write to a list
        // that no longer exists.
        auto conn = QObject::connect(queue.get(), &PLVOfflineQueue::replayEnded,
                                     [&](const QString& u, const QString& how) { ends << u + ":" + how; });
        flushAndStart(1);
        // A reference into the shared record, valid only while nothing is appended to it. That
        // holds here, as one entry is parked and one send is expected.
        const PLVItem& got = PLVParkingService::sent[0].item;
        if (c.item.shareType() == PLVItemShareTypeImage)
            EXPECT_EQ(got.image().bitmap().size(), QSize(64, 48));
        else
            EXPECT_EQ(got.data(), QByteArray("bytes"));
        EXPECT_TRUE(QFile::exists(folder + "/" + uid)) << "the payload stays until the replay has ended";
        answer();
        QObject::disconnect(conn);
        // Compares the whole list, so a replay that reports its end twice fails as well as one
        // that reports the wrong end.
        EXPECT_EQ(ends, QStringList{uid + ":" + c.end});
        // Holds for failed and cancelled replays too: an answer of any kind takes the entry off
        // the list, and it isn't tried again.
        EXPECT_TRUE(list().isEmpty());
        EXPECT_TRUE(payloadFiles().isEmpty()) << "no payload outlives its entry";
    }
}

TEST_F(OfflineQueue, AReplayNeverWaitsForever)
{
    // A service that never answers is ended after the time limit.
    PLVParkingService::outcome = Outcome::Nothing;
    ASSERT_TRUE(queue->addToOfflineQueue(PLVItem::text("silent"), "PLVParkingService"));
    flushAndStart(1);
    // Stops 10 short of the limit, where the replay must still be running. The 11 added below
    // bring the total to 1 past the limit, so the two checks enclose it.
    settle(PLVOfflineQueue::kReplayTimeLimit - 10);
    EXPECT_EQ(queue->runningReplays(), 1);
    LogCatcher log;
    settle(11);
    ASSERT_TRUE(waitUntil([&] { return queue->runningReplays() == 0; }));
    EXPECT_TRUE(log.contains("got no answer in time"));
    EXPECT_TRUE(list().isEmpty());

    // A send refused without any report (an image entry whose payload went missing) ends at once.
    ASSERT_TRUE(queue->addToOfflineQueue(PLVItem::image(picture(), "pic"), "PLVParkingService"));
    // Removes the payload but leaves the entry, so the replay gets an image item without a
    // picture. validateItem() refuses it, and send() returns false without having reported
    // anything.
    QFile::remove(folder + "/" + uids().last());
    QStringList ends;
    QObject::connect(queue.get(), &PLVOfflineQueue::replayEnded, [&](const QString&, const QString& how) { ends << how; });
    // flushAndStart(1) would return at once here, because the silent text from the first half is
    // still in the record. The test waits for the end signal instead.
    queue->flushOfflineQueue();
    ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); }));
    EXPECT_EQ(ends, QStringList{"failed"});
    EXPECT_TRUE(list().isEmpty());
}

TEST_F(OfflineQueue, ASharerNotLoggedInDropsTheEntryWithItsPayload)
{
    ASSERT_TRUE(queue->addToOfflineQueue(PLVItem::image(picture(), "pic"), "PLVParkingLogin"));
    LogCatcher log;
    queue->flushOfflineQueue();
    ASSERT_TRUE(waitUntil([&] { return list().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return queue->runningReplays() == 0; }));
    // The login is checked before the send: the service never gets the item, and the entry isn't
    // kept for a later login.
    EXPECT_TRUE(PLVParkingService::sent.isEmpty());
    EXPECT_TRUE(payloadFiles().isEmpty());
    EXPECT_TRUE(log.contains("not logged in"));
}

TEST_F(OfflineQueue, ACraftedListNeverReachesOutsideTheFolderNorAnUnknownClass)
{
    // Files beside and above the queue folder that a crafted uid would name.
    const QString victim = homeDir->path() + "/Caches/victim";
    const QString secret = homeDir->path() + "/secret";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& p : {victim, secret}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // A link inside the folder that points outside.
    ASSERT_TRUE(QFile::link(secret, folder + "/PLVParkingService-3-1-1"));
    ASSERT_TRUE(queue->addToOfflineQueue(PLVItem::text("good"), "PLVParkingService"));
    // The entry is taken from a real parking, so it has the exact form the queue writes. It stands
    // last in the crafted list and shows that the bad entries before it don't stop the replay.
    const QVariantMap good = list()[0].toMap();
    // A payload named like a dropped entry's plain uid, which goes with it.
    ASSERT_TRUE(QFile(folder + "/PLVNoSuchSharer-3-1-2").open(QIODevice::WriteOnly));
    const QVariantMap textItem = PLVItem::text("x").dictionaryRepresentation();
    const QVariantMap imageItem = PLVItem::image(picture(), "p").dictionaryRepresentation();
    // Ten entries. Eight must be dropped: three uids that lead out of the folder, three unusable
    // class names, an item that isn't a dictionary and an entry that is plain text. The linked
    // payload and the good text remain.
    const QVariantList crafted{
        QVariantMap{{"item", imageItem}, {"sharer", "PLVParkingService"}, {"uid", "../victim"}},
        QVariantMap{{"item", imageItem}, {"sharer", "PLVParkingService"}, {"uid", "../../secret"}},
        QVariantMap{{"item", imageItem}, {"sharer", "PLVParkingService"}, {"uid", victim}},
        QVariantMap{{"item", imageItem}, {"sharer", "PLVNoSuchSharer"}, {"uid", "PLVNoSuchSharer-3-1-2"}},
        QVariantMap{{"item", textItem}, {"sharer", "PLVOnlineOnly"}, {"uid", "PLVOnlineOnly-2-1-3"}},
        QVariantMap{{"item", textItem}, {"sharer", "../PLVParkingService"}, {"uid", "x-2-1-4"}},
        QVariantMap{{"item", "not a dictionary"}, {"sharer", "PLVParkingService"}, {"uid", "y-2-1-5"}},
        QVariant("not an entry"),
        QVariantMap{{"item", imageItem}, {"sharer", "PLVParkingService"}, {"uid", "PLVParkingService-3-1-1"}},
        good,
    };
    ASSERT_TRUE(queue->saveOfflineQueueList(crafted));

    LogCatcher log;
    flushAndStart(2);
    answer();
    // Only the good entry and the one whose payload is a link were replayed; the link was not read.
    ASSERT_EQ(PLVParkingService::sent.size(), 2);
    // The items are told apart by their type, so the test doesn't depend on the order in which the
    // two replays start.
    for (const auto& s : PLVParkingService::sent) {
        if (s.item.shareType() == PLVItemShareTypeImage)
            EXPECT_TRUE(s.item.image().isNull()) << "a payload that is a link is not read";
        else
            EXPECT_EQ(s.item.text(), "good");
    }
    // Checks both dangers at once: dropping an entry deletes its payload and a replay cleans up
    // after itself, and neither may touch a file outside the folder.
    EXPECT_EQ(readAll(victim), "keep me");
    EXPECT_EQ(readAll(secret), "keep me");
    EXPECT_TRUE(QFile::exists(secret));
    EXPECT_FALSE(QFile::exists(folder + "/PLVNoSuchSharer-3-1-2")) << "a dropped entry's payload goes with it";
    EXPECT_TRUE(list().isEmpty());
    // Each dropped entry must leave exactly one log line, so that none disappears silently or is
    // reported twice.
    int dropped = 0;
    for (const QString& line : log.lines())
        dropped += line.startsWith("PLVOfflineQueue: dropped the entry");
    EXPECT_EQ(dropped, 8);
    EXPECT_TRUE(log.contains("\"../victim\""));
    EXPECT_TRUE(log.contains("no sharer class that may queue"));
}

TEST_F(OfflineQueue, AParkedShareSurvivesARestartAndIsReplayedOnceWhenTheConnectionReturns)
{
    fnd::Reachability::setOverride(fnd::Reachability::Status::NotReachable);
    ASSERT_TRUE(queue->addToOfflineQueue(PLVItem::image(picture(), "while away"), "PLVParkingService"));
    // The first queue is destroyed before the second is made, so two queues never work on the same
    // folder at the same time.
    queue.reset(); // the app ends

    queue = std::make_unique<PLVOfflineQueue>(folder); // and starts again
    queue->flushOfflineQueue();
    settle(5);
    EXPECT_TRUE(PLVParkingService::sent.isEmpty());
    EXPECT_EQ(list().size(), 1);

    fnd::Reachability::setOverride(fnd::Reachability::Status::Reachable);
    flushAndStart(1);
    // One flush comes while the replay is running and another after it has ended; neither may send
    // the item a second time.
    queue->flushOfflineQueue();
    answer();
    queue->flushOfflineQueue();
    settle(5);
    ASSERT_EQ(PLVParkingService::sent.size(), 1);
    EXPECT_EQ(PLVParkingService::sent[0].item.title(), "while away");
    EXPECT_EQ(PLVParkingService::sent[0].item.image().bitmap().size(), QSize(64, 48));
    EXPECT_TRUE(list().isEmpty());
    EXPECT_TRUE(payloadFiles().isEmpty());
}

TEST_F(OfflineQueue, AReplayThatFindsTheDeviceOfflineAgainLeavesItsEntryForTheNextFlush)
{
    ASSERT_TRUE(queue->addToOfflineQueue(PLVItem::image(picture(), "pic"), "PLVParkingService"));
    QStringList ends;
    QObject::connect(queue.get(), &PLVOfflineQueue::replayEnded, [&](const QString&, const QString& how) { ends << how; });
    // The flush still finds a connection and schedules the replay. The replay has to look again
    // when it starts, or it would send without a connection and lose the entry.
    queue->flushOfflineQueue();
    // The connection drops before the replay's start reaches the main thread.
    fnd::Reachability::setOverride(fnd::Reachability::Status::NotReachable);
    ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); }));
    EXPECT_EQ(ends, QStringList{"offline"});
    EXPECT_TRUE(PLVParkingService::sent.isEmpty());
    // "offline" is the one end in these tests that keeps the entry and its payload, since the
    // service was never asked.
    EXPECT_EQ(list().size(), 1);
    EXPECT_EQ(payloadFiles().size(), 1);

    fnd::Reachability::setOverride(fnd::Reachability::Status::Reachable);
    flushAndStart(1);
    answer();
    EXPECT_TRUE(list().isEmpty());
}

TEST_F(OfflineQueue, AnAppThatEndsMidReplayLosesNothing)
{
    PLVParkingService::outcome = Outcome::Nothing;
    ASSERT_TRUE(queue->addToOfflineQueue(PLVItem::file("keep", "k.txt", "text/plain", "K"), "PLVParkingService"));
    flushAndStart(1);
    // Entries leave the list when their replay ends, not when it starts, so a queue destroyed in
    // between leaves the entry and its payload on disk.
    queue.reset(); // ends while the service has not answered
    EXPECT_EQ(PLVOfflineQueue(folder).getOfflineQueueList()->size(), 1);
    EXPECT_EQ(payloadFiles().size(), 1);

    PLVParkingService::outcome = Outcome::Finish;
    queue = std::make_unique<PLVOfflineQueue>(folder);
    // The first attempt is still in the record, so 2 means one more send. The new queue repeats
    // the whole item, which means a service can see the same share twice if the app ends before
    // the answer.
    flushAndStart(2);
    answer();
    EXPECT_EQ(PLVParkingService::sent[1].item.data(), QByteArray("keep"));
    EXPECT_TRUE(list().isEmpty());
    EXPECT_TRUE(payloadFiles().isEmpty());
}

#include "test_offline_queue.moc"
