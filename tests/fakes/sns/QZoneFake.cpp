/*
 * Answers the open id, user info and upload calls for tokens that the SnsFake dialog has issued.
 * The two API calls share checkedCall, which records the request, notes wrong fields as faults and
 * reports separately whether the token is good. Only that last result picks between the configured
 * answer and error 100016.
 */
#include "QZoneFake.h"

namespace fakes {

QZoneFake::QZoneFake(QObject* parent)
    : SnsFake(QStringLiteral("/oauth2.0/authorize"), QStringLiteral("/qzone/callback"), parent)
{
    expectedScope = QStringLiteral("get_user_info,upload_pic");
    // Copied once here: a test that changes appId later must set expectedClientId too, or the
    // dialog goes on checking the old id while the API calls check the new one.
    expectedClientId = appId;
    api().route(QStringLiteral("/oauth2.0/me"), [this](const HttpRequest& r) {
        const ReceivedCall call = readCall(QStringLiteral("oauth2.0/me"), r);
        record(call);
        if (!isIssued(call.field(QStringLiteral("access_token"))))
            return HttpResponse{200, "text/javascript", R"(callback( {"error":100016,"error_description":"access token check failed"} );)", {}, true};
        // A test can set meClientId to have the reply name another client than the one that logged
        // in.
        const QString client = meClientId.isEmpty() ? appId : meClientId;
        return HttpResponse{200, "text/javascript",
                            QStringLiteral(R"(callback( {"client_id":"%1","openid":"%2"} );)").arg(client, openId).toUtf8(), {}, true};
    });
    api().route(QStringLiteral("/user/get_user_info"), [this](const HttpRequest& r) {
        bool ok = false;
        checkedCall(QStringLiteral("user/get_user_info"), r, &ok);
        return ok ? userInfoAnswer : scripted::json(200, R"({"ret":100016,"msg":"access token check failed"})");
    });
    api().route(QStringLiteral("/photo/upload_pic"), [this](const HttpRequest& r) {
        bool ok = false;
        const ReceivedCall call = checkedCall(QStringLiteral("photo/upload_pic"), r, &ok);
        // Runs before the token result is used, so a picture sent with a refused token is still
        // checked and kept.
        checkPicture(call, QStringLiteral("picture"), QStringLiteral("picture.jpg"), "image/jpeg", "\xFF\xD8");
        return ok ? uploadAnswer : scripted::json(200, R"({"ret":100016,"msg":"access token check failed"})");
    });
}

ReceivedCall QZoneFake::checkedCall(const QString& name, const HttpRequest& r, bool* authorised)
{
    ReceivedCall call = readCall(name, r);
    record(call);
    if (call.field(QStringLiteral("oauth_consumer_key")) != appId)
        fault(name + QStringLiteral(" for consumer ") + call.field(QStringLiteral("oauth_consumer_key")));
    if (call.field(QStringLiteral("openid")) != openId)
        fault(name + QStringLiteral(" for open id ") + call.field(QStringLiteral("openid")));
    if (call.field(QStringLiteral("format")) != QLatin1String("json"))
        fault(name + QStringLiteral(" without format=json"));
    *authorised = isIssued(call.field(QStringLiteral("access_token")));
    return call;
}

} // namespace fakes
