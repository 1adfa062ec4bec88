#include "QZoneFake.h"

namespace fakes {

QZoneFake::QZoneFake(QObject* parent)
    : SnsFake(QStringLiteral("/oauth2.0/authorize"), QStringLiteral("/qzone/callback"), parent)
{
    expectedScope = QStringLiteral("get_user_info,upload_pic");
    expectedClientId = appId;
    api().route(QStringLiteral("/oauth2.0/me"), [this](const HttpRequest& r) {
        const ReceivedCall call = readCall(QStringLiteral("oauth2.0/me"), r);
        m_calls.append(call);
        if (!isIssued(call.field(QStringLiteral("access_token"))))
            return HttpResponse{200, "text/javascript", R"(callback( {"error":100016,"error_description":"access token check failed"} );)", {}, true};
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
        if (!call.file || call.file->name != QLatin1String("picture")) {
            fault(QStringLiteral("upload_pic without a picture part"));
        } else {
            if (call.file->fileName != QLatin1String("picture.jpg") || call.file->contentType != "image/jpeg")
                fault(QStringLiteral("picture part named %1 declared %2").arg(call.file->fileName, QString::fromLatin1(call.file->contentType)));
            if (!call.file->content.startsWith("\xFF\xD8"))
                fault(QStringLiteral("picture part is not JPEG"));
            m_picture = QImage::fromData(call.file->content);
            if (m_picture.isNull())
                fault(QStringLiteral("picture part does not decode"));
        }
        return ok ? uploadAnswer : scripted::json(200, R"({"ret":100016,"msg":"access token check failed"})");
    });
}

QList<ReceivedCall> QZoneFake::callsTo(const QString& name) const
{
    QList<ReceivedCall> out;
    for (const ReceivedCall& c : m_calls)
        if (c.name == name)
            out << c;
    return out;
}

ReceivedCall QZoneFake::checkedCall(const QString& name, const HttpRequest& r, bool* authorised)
{
    ReceivedCall call = readCall(name, r);
    m_calls.append(call);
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
