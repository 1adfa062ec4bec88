#pragma once
// The share run: one item posted to several sharers one after another.
//
// share() gives each sharer its own copy of the item (with the followed account mentioned in the
// title when asked and it fits in 140 UTF-16 code units), makes the service every sharer's delegate
// and starts the first one; each outcome is reported to the delegate and the next sharer started,
// until the last one has reported, a failure carries the stop flag, or cancel() is called.
//
// Contract:
// - Main thread only. Reports are sent synchronously from within the sharer's own report, so a
//   sharer that fails at once (offline, not logged in) is reported from inside share().
// - The delegate is not retained (a QObject delegate that is destroyed is not called). It may
//   cancel or delete the service from inside a report.
// - An outcome counts only from the sharer that is posting now, once: a late outcome from a sharer
//   that has already reported, a second outcome, or any outcome after the run has ended or was
//   cancelled is ignored. The result names the sharer that sent it and its position in the array.
// - The service shares the sharers with the sharer list (shared ownership). Once the service is
//   cancelled or destroyed no sharer refers to it: they are handed to a shared silent delegate,
//   so a request that finishes later reports to nobody.
// - A service is run once.
#include "PLVItem.h"
#include "PLVSharer.h"
#include "ui/DelegateRef.h"

#include <QList>
#include <QObject>
#include <memory>

class ShortcutSharerService;

enum ShortcutShareStatus : int {
    ShortcutShareStatusFinished = 0,
    ShortcutShareStatusFailed = 1,
    ShortcutShareStatusCancelled = 2,
};

// Both operations are required.
class PLShortcutSharerDelegate {
public:
    virtual ~PLShortcutSharerDelegate() = default;
    virtual void ShortcutSharerServiceDidBeginSharing(ShortcutSharerService* service, PLVSharer* sharer) = 0;
    // status: ShortcutShareStatus; error set for a failure; shouldTerminate: the failure's stop flag
    // (no further sharer is started); index: the sharer's position, from 0.
    virtual void ShortcutSharerServiceDidFinished(ShortcutSharerService* service, PLVSharer* sharer, int status,
                                                  const fnd::Error& error, bool shouldTerminate, int index) = 0;
};

using PLVSharerRef = std::shared_ptr<PLVSharer>;

class ShortcutSharerService : public QObject, public PLVSharerDelegate {
    Q_OBJECT
public:
    // Longest text, in UTF-16 code units, that a mention may produce.
    static constexpr int kMaxTitleLength = 140;

    ShortcutSharerService(const QList<PLVSharerRef>& sharers, const PLVItem& item, bool shouldAppendUserName,
                          QObject* parent = nullptr);
    ~ShortcutSharerService() override;

    void share();
    // Stops reporting: the posting sharer goes on, but neither its outcome nor any later callback of
    // the service's sharers is reported, and no further sharer is started.
    void cancel();
    int sharersCount() const { return int(m_sharerArray.size()); }

    PLShortcutSharerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PLShortcutSharerDelegate* d) { m_delegate = d; }
    const QList<PLVSharerRef>& sharerArray() const { return m_sharerArray; }
    void setSharerArray(const QList<PLVSharerRef>& sharers) { m_sharerArray = sharers; }
    const PLVItem& sharerItem() const { return m_sharerItem; }
    int nIndex() const { return m_nIndex; }
    void setNIndex(int i) { m_nIndex = i; }
    bool shouldAppendUserName() const { return m_bAppend; }
    // Running: started and neither over, stopped nor cancelled.
    bool isRunning() const { return m_running; }

    // The title a sharer of class c posts: "<title> @<account>" when appending, c can follow and the
    // result is at most kMaxTitleLength long; else the title unchanged.
    static QString titleWithMention(const QString& title, const PLVSharerClass& c, bool append);

    // PLVSharerDelegate: the four sending callbacks; the others fall back to the sharer's own.
    bool sharerStartedSending(PLVSharer* sharer) override;
    bool sharerFinishedSending(PLVSharer* sharer) override;
    bool sharerFailedWithError(PLVSharer* sharer, const fnd::Error& error, bool shouldRelogin, bool shouldStop) override;
    bool sharerCancelledSending(PLVSharer* sharer) override;

    // The silent delegate that cancelled and released services leave their sharers with.
    static PLVSharerDelegate* unprocessingDelegate();

private:
    // The position of the sharer now posting when `sharer` is it and has not reported yet; else -1.
    int positionOfCurrent(PLVSharer* sharer) const;
    void report(PLVSharer* sharer, int status, const fnd::Error& error, bool stop);
    void startAt(int position);
    void detachFromSharers();

    QList<PLVSharerRef> m_sharerArray;
    PLVItem m_sharerItem;
    ui::DelegateRef<PLShortcutSharerDelegate> m_delegate;
    int m_nIndex = 0;
    bool m_bAppend = false;
    bool m_running = false;
    bool m_started = false;
    bool m_reported = false; // the sharer at m_nIndex has sent its outcome
};
