/*
 * Posts one item through a list of sharers in sequence, driven by their callbacks rather than by a
 * loop. share() prepares the sharers and starts the first; its outcome comes back through a
 * sending callback into report(), which tells the run's delegate and calls startAt() for the next.
 * m_nIndex, m_running and m_reported together decide whether an outcome counts. When sharers
 * report at once these calls nest, so the state is updated before control leaves the class.
 */
#include "ShortcutSharerService.h"

#include <QDebug>
#include <QPointer>

namespace {
// Answers every callback and does nothing: the delegate of sharers whose service has gone.
class UnProcessingShortcutSharerService : public PLVSharerDelegate {
public:
    bool sharerStartedSending(PLVSharer*) override { return true; }
    bool sharerFinishedSending(PLVSharer*) override { return true; }
    bool sharerFailedWithError(PLVSharer*, const fnd::Error&, bool, bool) override { return true; }
    bool sharerCancelledSending(PLVSharer*) override { return true; }
    bool sharerStartedAuthorizing(PLVSharer*) override { return true; }
    bool sharerFinishedAuthorizing(PLVSharer*) override { return true; }
    bool sharerAuthorizDidFailedWithError(PLVSharer*, const fnd::Error&) override { return true; }
    bool sharerCancelledAuthorizing(PLVSharer*) override { return true; }
    bool sharerDidLogout(PLVSharer*) override { return true; }
    bool sharerFinishedGettingUsersFriends(PLVSharer*, const QStringList&) override { return true; }
    bool sharerRequestUsersFriendsFailedWithError(PLVSharer*, const fnd::Error&) override { return true; }
};
} // namespace

PLVSharerDelegate* ShortcutSharerService::unprocessingDelegate()
{
    static UnProcessingShortcutSharerService shared;
    return &shared;
}

ShortcutSharerService::ShortcutSharerService(const QList<PLVSharerRef>& sharers, const PLVItem& item,
                                             bool shouldAppendUserName, QObject* parent)
    : QObject(parent), m_sharerArray(sharers), m_sharerItem(item), m_bAppend(shouldAppendUserName)
{
}

ShortcutSharerService::~ShortcutSharerService() { detachFromSharers(); }

void ShortcutSharerService::detachFromSharers()
{
    for (const PLVSharerRef& s : m_sharerArray) {
        // A sharer that has since been given another delegate keeps it.
        if (s && s->shareDelegate() == this)
            s->setShareDelegate(unprocessingDelegate());
    }
}

QString ShortcutSharerService::titleWithMention(const QString& title, const PLVSharerClass& c, bool append)
{
    if (!append || !c.canFollow)
        return title;
    // Both places are filled in one pass, so a %2 inside the title stays as typed. A 130-unit
    // title with an 8-unit name gives 130 + 2 + 8 = 140 and is used; a 9-unit name gives 141 and
    // the plain title is returned.
    const QString mentioned = QStringLiteral("%1 @%2").arg(title, c.FollowingUserName());
    return mentioned.size() <= kMaxTitleLength ? mentioned : title;
}

void ShortcutSharerService::share()
{
    if (m_sharerArray.isEmpty() || m_started)
        return; // a run is run once
    m_started = true;
    m_nIndex = 0;
    // The whole list is prepared before the first start, since a sharer that reports at once
    // starts the next one from inside this call.
    for (const PLVSharerRef& s : m_sharerArray) {
        PLVItem copy = m_sharerItem.copy();
        copy.setTitle(titleWithMention(copy.title(), s->sharerClass(), m_bAppend));
        s->setItem(copy);
        s->setShareDelegate(this);
    }
    // Set before the start, or positionOfCurrent() would turn away an outcome sent from inside it.
    m_running = true;
    startAt(0);
}

void ShortcutSharerService::startAt(int position)
{
    m_nIndex = position;
    // Cleared before share(), which may report before it returns; the previous sharer's true would
    // make that outcome ignored and the run would stall.
    m_reported = false;
    m_sharerArray.at(position)->share();
}

void ShortcutSharerService::cancel()
{
    m_running = false;
    detachFromSharers();
}

int ShortcutSharerService::positionOfCurrent(PLVSharer* sharer) const
{
    if (!m_running || m_reported || m_nIndex < 0 || m_nIndex >= m_sharerArray.size())
        return -1;
    return m_sharerArray.at(m_nIndex).get() == sharer ? m_nIndex : -1;
}

bool ShortcutSharerService::sharerStartedSending(PLVSharer* sharer)
{
    if (positionOfCurrent(sharer) >= 0) {
        if (auto* d = delegate())
            d->ShortcutSharerServiceDidBeginSharing(this, sharer);
    }
    return true;
}

bool ShortcutSharerService::sharerFinishedSending(PLVSharer* sharer)
{
    report(sharer, ShortcutShareStatusFinished, fnd::Error(), false);
    return true;
}

bool ShortcutSharerService::sharerFailedWithError(PLVSharer* sharer, const fnd::Error& error, bool, bool shouldStop)
{
    report(sharer, ShortcutShareStatusFailed, error, shouldStop);
    return true;
}

bool ShortcutSharerService::sharerCancelledSending(PLVSharer* sharer)
{
    report(sharer, ShortcutShareStatusCancelled, fnd::Error(), false);
    return true;
}

void ShortcutSharerService::report(PLVSharer* sharer, int status, const fnd::Error& error, bool stop)
{
    const int position = positionOfCurrent(sharer);
    if (position < 0)
        return; // not the sharer posting now, or it has already reported: ignored
    m_reported = true;
    const int count = sharersCount();
    // With three sharers, position 2 is the last (2 + 1 >= 3). The running flag falls before the
    // delegate is called, so isRunning() is already false in the final report.
    const bool last = position + 1 >= count;
    if (stop || last)
        m_running = false;
    QPointer<ShortcutSharerService> self(this);
    if (auto* d = delegate())
        d->ShortcutSharerServiceDidFinished(this, sharer, status, error, stop, position);
    // self is tested first, because m_running cannot be read once the delegate has deleted the
    // service.
    if (!self || !m_running)
        return; // deleted, cancelled, stopped or over
    startAt(position + 1);
}
