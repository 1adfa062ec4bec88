#pragma once
// The QZone (Tencent open platform) fake: the dialog at /oauth2.0/authorize, the open id at
// /oauth2.0/me (answered as JSONP), /user/get_user_info and /photo/upload_pic. It checks the token,
// oauth_consumer_key, openid and format=json of every call, and for the upload the "picture" part
// (picture.jpg, image/jpeg, JPEG bytes that decode) and its title and photodesc fields.
#include "SnsFake.h"

namespace fakes {

class QZoneFake : public SnsFake {
    Q_OBJECT
public:
    explicit QZoneFake(QObject* parent = nullptr);

    QUrl authorizeUrl() const { return dialogUrl(); }
    QUrl apiBase() const { return apiUrl(QStringLiteral("/")); }

    QString appId = QStringLiteral("100200300");
    QString openId = QStringLiteral("OPENID0123456789ABCDEF0123456789");
    QString meClientId; // empty: the app id
    HttpResponse userInfoAnswer = scripted::json(200, R"({"ret":0,"msg":"","nickname":"QZone User","figureurl":"x"})");
    HttpResponse uploadAnswer = scripted::json(200, R"({"ret":0,"msg":"","albumid":"a1","lloc":"l1","sloc":"s1","height":480,"width":4000})");


private:
    ReceivedCall checkedCall(const QString& name, const HttpRequest& r, bool* authorised);

};

} // namespace fakes
