#pragma once
// The three microblog services' fakes as the sharers meet them: the keys each fake knows, the
// sharer settings that point a sharer at its fake (pointAt, which also readies the fake: the
// account that may log in, the callback registered at the service), and the Sina login form's
// typing. Shared by the sharers' own tests, their roads through the share run and the road over
// every service.
#include "NetEase163Fake.h"
#include "PLV.h"
#include "PLVFormController.h"
#include "PLVFormFieldCell.h"
#include "SinaFake.h"
#include "TwitterFake.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace microblogtest {

using Settings = QList<QPair<QString, QString>>;

namespace sina {
inline const QString kKey = QStringLiteral("3318847562");
inline const QString kSecret = QStringLiteral("0123456789abcdef0123456789abcdef");
// With the characters that must be encoded in the authorisation call's query.
inline const QString kUser = QStringLiteral("a&b=c@example.com");
inline const QString kPassword = QStringLiteral("p&ss=w+rd %2B");

inline Settings pointAt(fakes::SinaFake& fake)
{
    fake.setAccount(kUser, kPassword);
    return {{"TokenBase", fake.secureBaseUrl().toString()},
            {"ApiBase", fake.baseUrl().toString()},
            {"ConsumerKey", kKey},
            {"ConsumerSecret", kSecret},
            {"FollowingUserName", QStringLiteral("BremixJornwerk")}};
}

// The login form that authorize() shows, while it is the top screen.
inline PLVFormController* form()
{
    auto* nav = qobject_cast<ui::NavigationController*>(PLV::currentHelper()->currentView());
    return nav ? qobject_cast<PLVFormController*>(nav->topViewController()) : nullptr;
}
// Types into the form's row (0 user name, 1 password), replacing what it held.
inline void typeIn(int row, const QString& text)
{
    auto* cell = form() ? dynamic_cast<PLVFormFieldCell*>(form()->tableView()->cellForRowAtIndexPath({0, row})) : nullptr;
    ASSERT_NE(cell, nullptr);
    cell->textField()->lineEdit()->clear();
    QTest::keyClicks(cell->textField()->lineEdit(), text);
}
inline void tapLogin()
{
    ASSERT_NE(form(), nullptr);
    QTest::mouseClick(form()->rightButton(), Qt::LeftButton, Qt::NoModifier, form()->rightButton()->rect().center());
}
inline void submit(const QString& user, const QString& password)
{
    typeIn(0, user);
    typeIn(1, password);
    tapLogin();
}
} // namespace sina

namespace netease {
inline const QString kKey = QStringLiteral("aB3dE5gH7jK9mN1p");
inline const QString kSecret = QStringLiteral("Qw3rTy7uIo9pAs1dFg5hJk8lZx2cVb4n");
inline const QString kFollowingId = QStringLiteral("1234567890");

inline Settings pointAt(fakes::NetEase163Fake& fake)
{
    return {{"TokenBase", fake.secureBaseUrl().toString()},
            {"AuthorizeBase", fake.baseUrl().toString()},
            {"ApiBase", fake.baseUrl().toString()},
            {"ConsumerKey", kKey},
            {"ConsumerSecret", kSecret},
            // An address on the fake's host that nothing serves, with a query of its own.
            {"Callback", QStringLiteral("http://127.0.0.1:%1/cb?from=163").arg(fake.server().port())},
            {"FollowingUserId", kFollowingId}};
}
} // namespace netease

namespace twitter {
inline const QString kKey = QStringLiteral("aB3dE5gH7jK9mN1pQr5tUv");
inline const QString kSecret = QStringLiteral("Qw3rTy7uIo9pAs1dFg5hJk8lZx2cVb4nM6qW8eR0t");

inline Settings pointAt(fakes::TwitterFake& fake, const fakes::ImageHostFake& host, const fakes::ShortenerFake& shortener)
{
    const QString callback = QStringLiteral("http://127.0.0.1:%1/cb").arg(fake.server().port());
    fake.setRegisteredCallback(QUrl(callback));
    return {{"WebBase", fake.secureBaseUrl().toString()},
            {"AuthorizeBase", fake.baseUrl().toString()},
            {"ApiBase", fake.secureBaseUrl().toString()},
            {"ApiPlainBase", fake.baseUrl().toString()},
            {"ImageHostBase", host.baseUrl().toString()},
            {"ShortenerBase", shortener.baseUrl().toString()},
            {"ConsumerKey", kKey},
            {"ConsumerSecret", kSecret},
            {"Callback", callback},
            {"FollowingUserName", QStringLiteral("Bremix")}};
}
} // namespace twitter

} // namespace microblogtest
