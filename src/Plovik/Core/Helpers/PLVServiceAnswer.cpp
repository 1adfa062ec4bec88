/*
 * Turns service replies into typed values and post outcomes. The small readers (object, integer,
 * truth, text) accept loosely typed JSON and report a misfit as no value, false or a null string;
 * httpFailure and readRetAnswer build on them to choose the error a user sees. Where the service
 * gives no usable message, the general sharing error takes its place.
 */
#include "PLVServiceAnswer.h"

#include "PLV.h"
#include "PLVUser.h"
#include "ui/ViewController.h"

#include <QJsonDocument>
#include <cmath>

namespace PLVServiceAnswer {

std::optional<QJsonObject> object(const QByteArray& body)
{
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<qint64> integer(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The bound stays below the qint64 maximum of about 9.22e18, because casting a larger
        // double would be undefined.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    if (value.isString()) {
        bool ok = false;
        // " 3 " gives 3, but "3.5" fails to parse and gives none, unlike the JSON number 3.5,
        // which is cut to 3.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

bool truth(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isString() && value.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    const std::optional<qint64> n = integer(value);
    return n && *n != 0;
}

QString text(const QJsonValue& value) { return PLVUser::textValue(value.toVariant()); }

namespace {
fnd::Error sharingError() { return PLV::error(PLVLocalizedString(QStringLiteral("There was an error while sharing"))); }
} // namespace

fnd::Error httpFailure(const oauth::Ticket& ticket, const QByteArray& body)
{
    if (ticket.status > 499)
        return PLV::error(PLVLocalizedString(QStringLiteral("The service encountered an error. Please try again later.")));
    if (ticket.status >= 400) {
        if (const auto o = object(body)) {
            const QString message = text(o->value(QStringLiteral("error")));
            // The service's message is passed as an argument and not as the format, so its text
            // does not take the format's place.
            if (!message.isEmpty())
                return PLV::error(QStringLiteral("%@"), {message});
        }
    }
    return sharingError();
}

PostOutcome readRetAnswer(const oauth::Ticket& ticket, const QByteArray& body)
{
    if (!ticket.succeeded)
        return {false, httpFailure(ticket, body)};
    const std::optional<QJsonObject> o = object(body);
    if (!o || o->isEmpty())
        return {false, sharingError()};
    const QJsonValue ret = o->value(QStringLiteral("ret"));
    // An absent "ret", 0 and "0" all finish the post. A null or a text such as "abc" gives no
    // integer, which does not compare equal to 0, so the post fails.
    if (ret.isUndefined() || integer(ret) == 0)
        return {true, {}};
    const QString message = text(o->value(QStringLiteral("msg")));
    return {false, message.isEmpty() ? sharingError() : PLV::error(QStringLiteral("%@"), {message})};
}

} // namespace PLVServiceAnswer
