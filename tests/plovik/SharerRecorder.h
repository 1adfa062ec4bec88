/*
 * Turns the callbacks of a sharer into lines of text, so that a test can compare a whole run as
 * one list. Every callback goes through take, which applies the filter, appends to calls and
 * returns whether the callback was answered. outcomes reads the same list afterwards; nothing here
 * empties it, so lines of an earlier run stay in.
 */
#pragma once
// A sharer delegate for tests: records every callback it answers, as text.
#include "PLVSharer.h"

#include <QSet>
#include <QStringList>

// Records every callback; answers those named in `answers` (all when it holds "*").
struct Recorder : QObject, PLVSharerDelegate {
    QStringList calls;
    QSet<QString> answers{"*"};
    // A name outside the filter returns false and leaves no line: with answers {"finished"}, a
    // failure adds nothing to calls.
    bool take(const QString& name, const QString& what)
    {
        if (!answers.contains("*") && !answers.contains(name))
            return false;
        calls << what;
        return true;
    }
    bool sharerStartedSending(PLVSharer*) override { return take("started", "started"); }
    bool sharerFinishedSending(PLVSharer*) override { return take("finished", "finished"); }
    bool sharerFailedWithError(PLVSharer*, const fnd::Error& e, bool relogin, bool stop) override
    {
        // The flags print as 1 or 0, as in failed:No:relogin=1:stop=0.
        return take("failed", QString("failed:%1:relogin=%2:stop=%3").arg(e.localizedDescription).arg(relogin).arg(stop));
    }
    bool sharerCancelledSending(PLVSharer*) override { return take("cancelled", "cancelled"); }
    bool sharerStartedAuthorizing(PLVSharer*) override { return take("authStarted", "authStarted"); }
    bool sharerFinishedAuthorizing(PLVSharer*) override { return take("authFinished", "authFinished"); }
    bool sharerAuthorizDidFailedWithError(PLVSharer*, const fnd::Error& e) override
    {
        return take("authFailed", "authFailed:" + e.localizedDescription);
    }
    bool sharerCancelledAuthorizing(PLVSharer*) override { return take("authCancelled", "authCancelled"); }
    bool sharerDidLogout(PLVSharer*) override { return take("logout", "logout"); }
    bool sharerFinishedGettingUsersFriends(PLVSharer*, const QStringList& f) override
    {
        return take("friends", "friends:" + f.join(","));
    }
    // Outcome reports only.
    QStringList outcomes() const
    {
        // Login reports stay out, since authFailed does not begin with failed.
        QStringList out;
        for (const QString& c : calls)
            if (c == "finished" || c == "cancelled" || c.startsWith("failed"))
                out << c;
        return out;
    }
};
