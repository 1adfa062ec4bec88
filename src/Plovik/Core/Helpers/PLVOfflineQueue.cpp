/*
 * Keeps shares that could not be sent on disk and replays them later. Adding an item writes its
 * image or file bytes under a fresh uid, then appends an entry with item, sharer id and uid to one
 * property list. A flush checks each entry and starts a PLVOfflineSharer for it: a pool thread
 * blocks on a semaphore while share() and the sharer's delegate calls run on the operation's own
 * thread. Whatever ends the replay goes through finish(), which wakes the pool thread and lets the
 * queue remove entry and payload. The operation itself is deleted only after its pool thread has
 * come out of main().
 */
#include "PLVOfflineQueue.h"

#include "PLV.h"
#include "foundation/HandOff.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSemaphore>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

namespace {

const QString kListFile = QStringLiteral("PLVOfflineQueue.plist");
const QString kItemKey = QStringLiteral("item");
const QString kSharerKey = QStringLiteral("sharer");
const QString kUidKey = QStringLiteral("uid");

// QSaveFile writes to a temporary file and puts it in place at commit(), so a reader finds the old
// content or the whole new one. A short write counts as a failure, and the target then keeps what
// it had.
bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning().noquote() << "PLVOfflineQueue: cannot write" << path << ":" << file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

// The payload's bytes, unless the file is missing or is a link (which could point anywhere).
std::optional<QByteArray> readPayload(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

// ---- Replay operation -----------------------------------------------------------------------

PLVOfflineSharer::PLVOfflineSharer(const PLVItem& item, const QString& sharerId, const QString& uid,
                                   PLVOfflineQueue* queue)
    : m_item(item), m_sharerId(sharerId), m_uid(uid), m_queue(queue), m_spin(std::make_shared<Spin>())
{
}

// Detaches the delegate, so that a sharer which is still alive cannot report to a destroyed
// operation.
PLVOfflineSharer::~PLVOfflineSharer()
{
    fnd::Clock::cancel(m_timeLimit);
    if (m_sharer)
        m_sharer->setShareDelegate(nullptr);
}

QString PLVOfflineSharer::endName(End how)
{
    switch (how) {
    case End::Finished: return QStringLiteral("finished");
    case End::Failed: return QStringLiteral("failed");
    case End::Cancelled: return QStringLiteral("cancelled");
    case End::NotAuthorized: return QStringLiteral("not authorised");
    case End::TimedOut: return QStringLiteral("timed out");
    case End::Offline: return QStringLiteral("offline");
    case End::Stopped: return QStringLiteral("stopped");
    }
    return QString();
}

bool PLVOfflineSharer::shouldRun() const
{
    return !m_spin->readyToFinish.load() && !m_spin->stopped.load();
}

// Runs on a pool thread and touches no sharer: it posts share() to the operation's thread and
// sleeps until finish() or stop() wakes it.
void PLVOfflineSharer::main()
{
    if (!shouldRun())
        return;
    // This copy keeps the flags and the semaphore alive for the wait below, whatever happens to
    // the operation meanwhile.
    const std::shared_ptr<Spin> spin = m_spin;
    // The sharer is made and runs on the main thread; this thread only waits for its end.
    QMetaObject::invokeMethod(this, fnd::handedOff([this] { share(); }), Qt::QueuedConnection);
    // finish() and stop() set their flag before they release. A release that falls between the
    // test and acquire() leaves a permit, so acquire() returns at once and no wake-up is lost.
    while (!spin->readyToFinish.load() && !spin->stopped.load())
        spin->wake.acquire();
}

// Ends only the wait of the pool thread. finish() is not called, so nothing is reported and the
// entry stays on disk; a share() still in the event queue sees the flag and returns.
void PLVOfflineSharer::stop()
{
    m_spin->stopped.store(true);
    m_spin->wake.release();
}

void PLVOfflineSharer::share()
{
    if (m_ended || m_spin->stopped.load())
        return;
    // Looked up again because share() runs later than the check in flushOfflineQueue(). Ending as
    // NotAuthorized removes the entry, whereas Offline below keeps it.
    const PLVSharerClass* c = PLVOfflineQueue::queueableClass(m_sharerId);
    if (!c) {
        finish(End::NotAuthorized);
        return;
    }
    if (c->shareRequiresInternetConnection && !PLV::connected()) {
        // Offline again before the replay could start: the entry waits for the next flush.
        finish(End::Offline);
        return;
    }
    m_sharer = c->sharer(this);
    if (!m_sharer) {
        finish(End::NotAuthorized);
        return;
    }
    // The item has to be set before the payload is loaded, since the bytes go into the sharer's
    // own item further down. The delegate has to be set before tryToSend(), which may report
    // before it returns.
    m_sharer->setItem(m_item);
    m_sharer->setQuiet(true);
    m_sharer->setShareDelegate(this);
    if (!m_sharer->isAuthorized()) {
        finish(End::NotAuthorized);
        return;
    }
    // The payload file stays until the replay has ended: a replay cut short loses nothing.
    const std::optional<QByteArray> payload = readPayload(m_queue->payloadPath(m_uid));
    if (payload && m_item.shareType() == PLVItemShareTypeImage)
        m_sharer->item().setImage(fnd::Image::fromData(*payload));
    else if (payload && m_item.shareType() == PLVItemShareTypeFile)
        m_sharer->item().setData(*payload);
    // Without a limit, a sharer that never answers would hold a pool thread and keep its uid in
    // m_running. The id is zeroed first because the timer has already fired, so finish() has
    // nothing left to cancel.
    m_timeLimit = fnd::Clock::schedule(PLVOfflineQueue::kReplayTimeLimit, this, [this] {
        m_timeLimit = 0;
        finish(End::TimedOut);
    });
    // tryToSend() may report straight away and so run finish() and the slots of replayEnded. The
    // guarded pointer covers an operation deleted in that time; if it has merely ended, the second
    // finish() does nothing.
    QPointer<PLVOfflineSharer> self(this);
    const bool sending = m_sharer->tryToSend();
    if (self && !sending)
        finish(End::Failed); // refused without a report (an item its validation turned down)
}

// The first end counts and later ones are ignored, so a timeout followed by a late answer is
// handled once.
void PLVOfflineSharer::finish(End how)
{
    if (m_ended)
        return;
    m_ended = true;
    fnd::Clock::cancel(m_timeLimit);
    m_timeLimit = 0;
    if (m_sharer) {
        // This often runs inside one of the sharer's own delegate calls, hence deleteLater() and
        // not delete. Clearing the delegate stops further reports until then.
        m_sharer->setShareDelegate(nullptr);
        m_sharer->deleteLater();
    }
    m_spin->readyToFinish.store(true);
    m_spin->wake.release(); // wakes the operation's thread
    // The pool thread may already be leaving main(), but its operationReturned() is queued to the
    // queue's thread. It therefore arrives after this call has put the operation in m_returning.
    m_queue->replayDidEnd(this, how);
}

bool PLVOfflineSharer::sharerFinishedSending(PLVSharer*)
{
    finish(End::Finished);
    return true;
}

bool PLVOfflineSharer::sharerFailedWithError(PLVSharer*, const fnd::Error& error, bool, bool)
{
    qWarning().noquote() << "PLVOfflineQueue: the replay of" << m_uid << "failed:" << error.localizedDescription;
    finish(End::Failed);
    return true;
}

bool PLVOfflineSharer::sharerCancelledSending(PLVSharer*)
{
    finish(End::Cancelled);
    return true;
}

// ---- Queue ----------------------------------------------------------------------------------

PLVOfflineQueue::PLVOfflineQueue(const QString& folder, QObject* parent)
    : QObject(parent)
{
    // payloadPath() compares folder names as text, so the folder is stored absolute and cleaned:
    // "/a/b/../q/" becomes "/a/q". With no folder at all m_folder stays empty, and adding, listing
    // and saving then refuse.
    const QString named = folder.isEmpty() ? defaultFolder() : folder;
    if (!named.isEmpty())
        m_folder = QDir::cleanPath(QDir(named).absolutePath());
}

// The order matters. The waiting threads need stop() first, because the share() calls that would
// wake them cannot run while this thread is blocked in waitForDone(). Only when the threads are
// out of main() can the operations be deleted. Entries of replays cut short stay on disk for a
// later flush.
PLVOfflineQueue::~PLVOfflineQueue()
{
    for (PLVOfflineSharer* op : std::as_const(m_running))
        op->stop();
    for (PLVOfflineSharer* op : std::as_const(m_returning))
        op->stop();
    if (m_pool)
        m_pool->waitForDone();
    qDeleteAll(m_running);
    qDeleteAll(m_returning);
}

QString PLVOfflineQueue::defaultFolder()
{
    return fnd::appFolder(QStandardPaths::CacheLocation, QStringLiteral("PLV"));
}

PLVOfflineQueue* PLVOfflineQueue::shared()
{
    static PLVOfflineQueue* queue = new PLVOfflineQueue; // lives for the process
    return queue;
}

// The shared queue is made when the first item is queued, not here.
void PLVOfflineQueue::installShared()
{
    PLV::setOfflineQueue([](const PLVItem& item, const QString& sharerId) {
        return shared()->addToOfflineQueue(item, sharerId);
    });
}

// Makes the folder on each call, so asking for the list's path creates it too. Empty when there is
// no folder.
QString PLVOfflineQueue::offlineQueuePath() const
{
    if (!m_folder.isEmpty())
        QDir().mkpath(m_folder);
    return m_folder;
}

QString PLVOfflineQueue::offlineQueueListPath() const
{
    return m_folder.isEmpty() ? QString() : offlineQueuePath() + QLatin1Char('/') + kListFile;
}

// A uid becomes a file name and is read back from a list on disk. With neither dot nor slash among
// the allowed characters, "..", "a/b" and the list's own file name are turned down.
bool PLVOfflineQueue::isPlainUid(const QString& uid)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,200}$"));
    return plain.match(uid).hasMatch();
}

// Gives an empty string when the uid is not plain or the result would not lie directly in the
// folder; callers take that as "no payload".
QString PLVOfflineQueue::payloadPath(const QString& uid) const
{
    if (m_folder.isEmpty() || !isPlainUid(uid))
        return QString();
    const QString path = QDir(m_folder).absoluteFilePath(uid);
    if (QFileInfo(path).absolutePath() != m_folder)
        return QString();
    return path;
}

// The scan over all classes runs only when no class has the id as its name. Either way the class
// must allow offline sharing and carry exactly this id.
const PLVSharerClass* PLVOfflineQueue::queueableClass(const QString& sharerId)
{
    if (sharerId.isEmpty())
        return nullptr;
    const PLVSharerClass* c = PLVSharerRegistry::classNamed(sharerId);
    if (!c) {
        // A class whose identifier is not its name.
        for (const QString& name : PLVSharerRegistry::classNames())
            if (const PLVSharerClass* k = PLVSharerRegistry::classNamed(name); k && k->sharerId() == sharerId) {
                c = k;
                break;
            }
    }
    return c && c->canShareOffline && c->sharerId() == sharerId ? c : nullptr;
}

// No value means that there is no list file or that it cannot be read; only the second case is
// logged. An empty list is a value.
std::optional<QVariantList> PLVOfflineQueue::getOfflineQueueList() const
{
    const QString path = offlineQueueListPath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    fnd::Error e;
    const QVariant v = fnd::PropertyList::readFile(path, &e);
    if (v.typeId() != QMetaType::QVariantList) {
        qWarning().noquote() << "PLVOfflineQueue: the list" << path << "cannot be read" << e.localizedDescription;
        return std::nullopt;
    }
    return v.toList();
}

bool PLVOfflineQueue::saveOfflineQueueList(const QVariantList& list, fnd::Error* error) const
{
    // Preset for the case without a folder, where writeFile() is not called and could not supply
    // an error.
    fnd::Error e(PLV::errorDomain(), 0, QStringLiteral("there is no caches folder for it"));
    const bool ok = !m_folder.isEmpty()
                    && fnd::PropertyList::writeFile(offlineQueueListPath(), list, fnd::PropertyList::Format::XML, &e);
    if (!ok) {
        qWarning().noquote() << "PLVOfflineQueue: the list was not written:" << e.localizedDescription;
        if (error)
            *error = e;
    }
    return ok;
}

// Sharer id "Demo", type 2, second 5000 and random number -42 give "Demo-2-5000--42". The random
// part separates items queued within the same second, and a uid whose payload file exists is drawn
// again.
QString PLVOfflineQueue::newUid(const QString& sharerId, int shareType) const
{
    for (;;) {
        const QString uid = QStringLiteral("%1-%2-%3-%4")
                                .arg(sharerId)
                                .arg(shareType)
                                .arg(QDateTime::currentSecsSinceEpoch())
                                .arg(static_cast<qint32>(QRandomGenerator::global()->generate()));
        // An id that makes no plain name gives an empty path, which does not exist, so the loop
        // ends and addToOfflineQueue() refuses the uid.
        if (!QFileInfo::exists(payloadPath(uid)))
            return uid;
    }
}

// Answers true only once the list naming the item has been written.
bool PLVOfflineQueue::addToOfflineQueue(const PLVItem& item, const QString& sharerId)
{
    if (!queueableClass(sharerId)) {
        qWarning() << "PLVOfflineQueue: no sharer class" << sharerId << "that may queue";
        return false;
    }
    if (m_folder.isEmpty()) {
        qWarning() << "PLVOfflineQueue: nothing is kept to send later: there is no caches folder "
                      "(HOME is not set; XDG_CACHE_HOME names one)";
        return false;
    }
    offlineQueuePath(); // makes the folder
    const QString uid = newUid(sharerId, item.shareType());
    const QString payload = payloadPath(uid);
    if (payload.isEmpty()) {
        qWarning() << "PLVOfflineQueue: the identifier" << sharerId << "makes no plain file name";
        return false;
    }

    // The payload first: a list entry never names a payload that was not written.
    bool wrotePayload = false;
    if (item.shareType() == PLVItemShareTypeImage) {
        // The picture in memory comes first, then the file at imagePath. If neither gives one, the
        // entry is queued without a payload and the replay works from the item's dictionary alone.
        fnd::Image picture = item.image();
        if (picture.isNull() && !item.imagePath().isEmpty()) {
            QFile file(item.imagePath());
            if (file.open(QIODevice::ReadOnly))
                picture = fnd::Image::fromData(file.readAll());
        }
        if (!picture.isNull()) {
            const QByteArray jpeg = picture.jpegData(1.0);
            if (jpeg.isEmpty() || !writeAtomically(payload, jpeg))
                return false;
            wrotePayload = true;
        }
    } else if (item.shareType() == PLVItemShareTypeFile) {
        if (!writeAtomically(payload, item.data()))
            return false;
        wrotePayload = true;
    }

    QVariantList list = getOfflineQueueList().value_or(QVariantList());
    list.append(QVariantMap{{kItemKey, item.dictionaryRepresentation()}, {kSharerKey, sharerId}, {kUidKey, uid}});
    if (!saveOfflineQueueList(list)) {
        // Without its entry no replay would ever find the payload, so it is taken away again.
        if (wrotePayload)
            QFile::remove(payload);
        return false;
    }
    return true;
}

void PLVOfflineQueue::flushOfflineQueue()
{
    if (!PLV::connected())
        return;
    const std::optional<QVariantList> list = getOfflineQueueList();
    if (!list)
        return;
    if (!m_pool) {
        m_pool = std::make_unique<QThreadPool>();
        // A replay's thread only waits, so a few run at once even on a machine with one core.
        m_pool->setMaxThreadCount(std::max(QThread::idealThreadCount(), kMinimumConcurrentReplays));
    }

    QVariantList kept;
    QSet<QString> keptUids;
    QStringList droppedPayloads;
    bool dropped = false;
    for (const QVariant& v : *list) {
        const QVariantMap entry = v.toMap();
        const QString uid = entry.value(kUidKey).toString();
        const QString sharerId = entry.value(kSharerKey).toString();
        QString why;
        if (v.typeId() != QMetaType::QVariantMap)
            why = QStringLiteral("not a dictionary");
        else if (entry.value(kItemKey).typeId() != QMetaType::QVariantMap)
            why = QStringLiteral("no item");
        else if (!isPlainUid(uid))
            why = QStringLiteral("its uid is not a plain file name");
        else if (!queueableClass(sharerId))
            why = QStringLiteral("no sharer class that may queue is named so");
        else if (keptUids.contains(uid))
            why = QStringLiteral("its uid is taken by an earlier entry");
        if (!why.isEmpty()) {
            qWarning().nospace() << "PLVOfflineQueue: dropped the entry " << uid << " for " << sharerId << ": " << why;
            dropped = true;
            if (isPlainUid(uid))
                droppedPayloads << uid;
            continue;
        }
        // Kept before the test for a running replay: if the list is rewritten below, an entry in
        // the middle of its replay must still be in it.
        kept.append(v);
        keptUids.insert(uid);
        // A second flush during a replay would otherwise send the same item twice.
        if (m_running.contains(uid))
            continue; // replaying already
        auto* op = new PLVOfflineSharer(PLVItem::itemFromDictionary(entry.value(kItemKey).toMap()), sharerId, uid, this);
        m_running.insert(uid, op);
        // The pool thread uses the operation until main() returns, so the notice that it may be
        // deleted is posted from here and not from finish().
        m_pool->start(QRunnable::create(fnd::handedOff([this, op] {
            op->main();
            QMetaObject::invokeMethod(this, fnd::handedOff([this, op] { operationReturned(op); }), Qt::QueuedConnection);
        })));
    }
    // No replay started above can have ended yet, as share() waits for the event loop. The kept
    // list therefore still matches the disk and brings back no finished entry.
    if (dropped) {
        saveOfflineQueueList(kept);
        // When two entries share uid A, the first is kept and the second dropped. A is then in
        // both collections, and its payload must stay for the first.
        for (const QString& uid : std::as_const(droppedPayloads))
            if (!keptUids.contains(uid))
                QFile::remove(payloadPath(uid));
    }
}

// Reads the list afresh, since items may have been added while the replay ran. The list is written
// before the payloads go, so a failed save leaves entry and payload together.
void PLVOfflineQueue::removeEntries(const QSet<QString>& uids)
{
    if (const std::optional<QVariantList> list = getOfflineQueueList()) {
        QVariantList kept;
        for (const QVariant& v : *list)
            if (!uids.contains(v.toMap().value(kUidKey).toString()))
                kept.append(v);
        if (kept.size() != list->size() && !saveOfflineQueueList(kept))
            return; // the entries stay, and so do their payloads
    }
    for (const QString& uid : uids)
        if (const QString path = payloadPath(uid); !path.isEmpty())
            QFile::remove(path);
}

void PLVOfflineQueue::replayDidEnd(PLVOfflineSharer* op, PLVOfflineSharer::End how)
{
    const QString uid = op->uid();
    // From here a later flush may start this uid again, which is how an entry that ended as
    // Offline gets its next turn.
    m_running.remove(uid);
    m_returning.append(op);
    if (how == PLVOfflineSharer::End::TimedOut)
        qWarning() << "PLVOfflineQueue: the replay of" << uid << "got no answer in time and was ended";
    else if (how == PLVOfflineSharer::End::NotAuthorized)
        qWarning() << "PLVOfflineQueue: the replay of" << uid << "was dropped: its sharer is not logged in";
    // A replay is one attempt: failed, cancelled, timed out and not authorised remove the entry
    // and its payload just as success does.
    if (how != PLVOfflineSharer::End::Offline && how != PLVOfflineSharer::End::Stopped)
        removeEntries({uid});
    emit replayEnded(uid, PLVOfflineSharer::endName(how));
}

// Last step of an operation, after both finish() and the return of its pool thread. One that is
// not in m_returning is left alone.
void PLVOfflineQueue::operationReturned(PLVOfflineSharer* op)
{
    if (m_returning.removeOne(op))
        op->deleteLater();
}
