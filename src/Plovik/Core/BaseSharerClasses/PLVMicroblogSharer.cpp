/*
 * Gives the microblog sharers their common course: the item's share type picks which virtual
 * request goes out, and follow and unfollow wrap the service's friendship request around the base
 * class's own handling. The requests come from the derived class, whose answers end in
 * postFinished or postFailed. Login, tokens and their removal stay with PLVOAuthSharer.
 */
#include "PLVMicroblogSharer.h"

#include "PLV.h"
#include "PLVServiceAnswer.h"
#include "foundation/Defaults.h"

// What every microblog service answers alike; each service states only where it differs.
PLV_DEFINE_SHARER_CLASS(PLVMicroblogSharer, PLVOAuthSharer, [](PLVSharerClass& c) {
    c.canShareText = true;
    c.canShareImage = true;
    c.requiresAuthentication = true;
    c.shareRequiresInternetConnection = true;
    c.canFollow = true;
    c.haveUserInfo = true;
})

PLVMicroblogSharer::PLVMicroblogSharer(QObject* parent) : PLVOAuthSharer(parent) {}

fnd::Error PLVMicroblogSharer::textError(const char* text)
{
    return PLV::error(PLVLocalizedString(QString::fromLatin1(text)));
}

bool PLVMicroblogSharer::validateItem() { return validateItemWithTitle(); }

bool PLVMicroblogSharer::send()
{
    return startSending([this] {
        switch (item().shareType()) {
        case PLVItemShareTypeImage:
            sendImage();
            return true;
        case PLVItemShareTypeText:
            sendStatus();
            return true;
        case PLVItemShareTypeFile:
            sendFile();
            return true;
        default:
            // The null error goes out as it is here, since only postFailed puts the fallback text
            // in its place.
            sendDidFailWithError(fnd::Error());
            return false;
        }
    });
}

void PLVMicroblogSharer::postFailed(const fnd::Error& error)
{
    sendDidFailWithError(error.isNull() ? textError("There was an error while sharing") : error);
}

QString PLVMicroblogSharer::errorMember(const QByteArray& body)
{
    if (const auto o = PLVServiceAnswer::object(body))
        return PLVServiceAnswer::text(o->value(QStringLiteral("error")));
    return {};
}

void PLVMicroblogSharer::follow()
{
    if (!sharerClass().canFollow)
        return;
    sendFriendship(true);
    // The switch records what the user asked for, whatever the service answers.
    fnd::Defaults::standard().setValue(sharerClass().isFollowKey(), true);
    PLVOAuthSharer::follow();
}

void PLVMicroblogSharer::unfollow()
{
    if (!sharerClass().canFollow)
        return;
    sendFriendship(false);
    PLVOAuthSharer::unfollow();
}

void PLVMicroblogSharer::discardLogin()
{
    // The base class reaches this override from logout and from loginFailed when its discard flag
    // is set. A cancelled or refused authorisation page does not come here, so the follow switch
    // survives it.
    PLVOAuthSharer::discardLogin();
    pretendUnfollow();
}
