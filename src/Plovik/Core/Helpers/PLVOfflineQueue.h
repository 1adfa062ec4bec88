#pragma once
// The offline queue: shares parked while the device is offline, replayed later.
//
// Files, in the queue folder (the user's caches folder + "PLV" unless another folder is given):
// - "PLVOfflineQueue.plist": a property-list array, one dictionary per parked share in the order
//   of parking: "item" (the item's dictionary form), "sharer" (the sharer's identifier) and "uid"
//   ("<sharerId>-<shareType>-<seconds since 1970>-<random 32-bit number>").
// - one payload file per image or file entry, named by its uid: the picture as JPEG at quality 1.0,
//   or the file item's data unchanged. URL and text entries have none.
//
// A flush (when connected) hands every entry to a replay operation (PLVOfflineSharer) on the
// queue's operation queue; the operation's thread only waits while the sharer is made and runs,
// quietly, on the main thread. An entry and its payload stay on disk until its replay has ended
// (the sharer reported success, failure or cancellation, was not authorised, or ran out of time),
// so a process that dies mid-replay loses nothing: the next flush replays the entry again. A
// second flush while a replay runs does not start that entry twice.
//
// What is read from the list is outside input: a uid is used as a file name only when it is a
// plain name of letters, digits, "-" and "_" (never a path, never "..", never a symbolic link),
// and "sharer" must name a registered sharer class that may queue (canShareOffline). Other
// entries, and entries that are not an item's dictionary, are dropped from the list with a log
// line; the payload of a dropped entry is deleted only when its uid is a plain name.
//
// Contract: main thread only (parking, flush, the end of each replay); the list is rewritten
// atomically every time. A replay lasts at most kReplayTimeLimit seconds of fnd::Clock time.
// Destroying the queue stops the waiting operations and joins their threads; the entries of
// replays that had not ended stay in the list.
#include "PLVItem.h"
#include "PLVSharer.h"
#include "foundation/Clock.h"
#include "foundation/Error.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSemaphore>
#include <QSet>
#include <QThreadPool>
#include <QVariantList>
#include <atomic>
#include <memory>
#include <optional>

class PLVOfflineQueue;

// One replay: an operation for the queue's thread pool that runs one parked share.
class PLVOfflineSharer : public QObject, public PLVSharerDelegate {
    Q_OBJECT
public:
    // How a replay ended.
    enum class End { Finished, Failed, Cancelled, NotAuthorized, TimedOut, Offline, Stopped };

    PLVOfflineSharer(const PLVItem& item, const QString& sharerId, const QString& uid, PLVOfflineQueue* queue);
    ~PLVOfflineSharer() override;

    const PLVItem& item() const { return m_item; }
    QString sharerId() const { return m_sharerId; }
    QString uid() const { return m_uid; }
    PLVSharer* sharer() const { return m_sharer; }
    bool readyToFinish() const { return m_spin->readyToFinish.load(); }

    // The operation's body, on a thread of the pool: hands `share` to the main thread, then waits
    // until the replay has finished or the operation was stopped.
    void main();
    // Main thread: makes the sharer, fills its item from the entry and the payload, sends.
    void share();
    bool shouldRun() const;
    // Main thread: ends the replay (once) and wakes the operation's thread.
    void finish(End how);
    // Any thread: the operation stops waiting; the replay counts as not ended.
    void stop();

    bool sharerStartedSending(PLVSharer*) override { return true; }
    bool sharerFinishedSending(PLVSharer*) override;
    bool sharerFailedWithError(PLVSharer*, const fnd::Error&, bool, bool) override;
    bool sharerCancelledSending(PLVSharer*) override;

    static QString endName(End how);

private:
    struct Spin {
        std::atomic<bool> readyToFinish{false};
        std::atomic<bool> stopped{false};
        QSemaphore wake;
    };
    PLVItem m_item;
    QString m_sharerId;
    QString m_uid;
    QPointer<PLVSharer> m_sharer;
    PLVOfflineQueue* m_queue;
    std::shared_ptr<Spin> m_spin;
    fnd::Clock::TimerId m_timeLimit = 0;
    bool m_ended = false;
};

class PLVOfflineQueue : public QObject {
    Q_OBJECT
public:
    // A queue over `folder` (made when missing); an empty folder means the default one.
    explicit PLVOfflineQueue(const QString& folder = QString(), QObject* parent = nullptr);
    ~PLVOfflineQueue() override;

    // The user's caches folder + "PLV", or empty when there is none (no home): the queue then
    // parks nothing, and a share made offline fails as it does for a sharer that cannot queue.
    static QString defaultFolder();
    // The queue of the framework over the default folder, made on first use; installShared makes
    // PLV::addToOfflineQueue park items in it.
    static PLVOfflineQueue* shared();
    static void installShared();

    // The queue folder's path (made when missing) and the list file's path; empty without a folder.
    QString offlineQueuePath() const;
    QString offlineQueueListPath() const;
    // The list file's array, or nullopt when there is no readable list.
    std::optional<QVariantList> getOfflineQueueList() const;
    bool saveOfflineQueueList(const QVariantList& list, fnd::Error* error = nullptr) const;

    // Parks the item for the sharer: payload first, then the list entry. False when the sharer is
    // not a known class or a file could not be written (nothing is then left behind).
    bool addToOfflineQueue(const PLVItem& item, const QString& sharerId);
    // When connected: starts a replay for every entry not already replaying.
    void flushOfflineQueue();

    // The replays' operation queue (made on the first flush).
    QThreadPool* offlineQueue() const { return m_pool.get(); }
    int runningReplays() const { return int(m_running.size()); }
    QStringList runningUids() const { return m_running.keys(); }

    // The payload file's path of a uid, or an empty text when the uid is not a plain name.
    QString payloadPath(const QString& uid) const;
    static bool isPlainUid(const QString& uid);
    // The registered class of a sharer identifier that may queue, or null.
    static const PLVSharerClass* queueableClass(const QString& sharerId);

    // Fnd::Clock seconds a replay may take before it is ended.
    static constexpr double kReplayTimeLimit = 300;
    // Replays that may wait at once: the machine's ideal thread count, and at least this many.
    static constexpr int kMinimumConcurrentReplays = 4;

signals:
    void replayEnded(const QString& uid, const QString& how);

private:
    friend class PLVOfflineSharer;
    // Main thread, from a replay: the entry leaves the list (unless `keep`) with its payload.
    void replayDidEnd(PLVOfflineSharer* op, PLVOfflineSharer::End how);
    void operationReturned(PLVOfflineSharer* op);
    void removeEntries(const QSet<QString>& uids);
    QString newUid(const QString& sharerId, int shareType) const;

    QString m_folder;
    std::unique_ptr<QThreadPool> m_pool;
    QHash<QString, PLVOfflineSharer*> m_running; // by uid; owned
    QList<PLVOfflineSharer*> m_returning;        // ended, their thread not yet returned; owned
};
