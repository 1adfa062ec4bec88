#pragma once
// The steps the microblog sharers (Tencent, Sina, NetEase and Twitter Weibo-style services) have in
// common over the OAuth login:
//
// - validateItem: the base check, and a picture or file must come with its message (the title),
//   else "Error message to share";
// - send: the check, sendDidStart, then sendImage (3), sendStatus (2) or sendFile (4); any other
//   share type fails at once;
// - follow / unfollow: the service's request (sendFriendship), never waited for, and the follow
//   switch records what the user asked for; a logout (or a failed login) drops the switch;
// - the end of a post: exactly one report, postFinished or postFailed (a missing error becomes
//   "There was an error while sharing").
//
// A service sharer derives from it, sets its endpoints in its constructor and writes its requests:
//
//     class PLVExample : public PLVMicroblogSharer { ...
//         void sendStatus() override;   // a request, whose answer ends in postFinished / postFailed
//         void sendImage() override;
//         void sendFriendship(bool follow) override;
//     };
#include "PLVOAuthSharer.h"

class PLVMicroblogSharer : public PLVOAuthSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVMicroblogSharer)
public:
    explicit PLVMicroblogSharer(QObject* parent = nullptr);

    bool validateItem() override;
    bool send() override;
    virtual void sendStatus() { postFailed(fnd::Error()); }
    virtual void sendImage() { postFailed(fnd::Error()); }
    virtual void sendFile() { postFailed(fnd::Error()); }

    void follow() override;
    void unfollow() override;
    // The service's follow (true) or unfollow (false) request for the maker's account, sent with no
    // receiver.
    virtual void sendFriendship(bool follow) { Q_UNUSED(follow); }
    void discardLogin() override;

    // The one report of a post.
    void postFinished() { sendDidFinish(); }
    void postFailed(const fnd::Error& error);

    // The "error" member of a JSON object body, as text; a null string when there is none.
    static QString errorMember(const QByteArray& body);
    // The framework error of a text looked up in the framework's texts.
    static fnd::Error textError(const char* text);
};
