#include "PLVTumblr.h"

#include "PLV.h"
#include "PLVActivityIndicator.h"
#include "PLVFormController.h"
#include "PLVPictureSize.h"
#include "PLVRequest.h"
#include "foundation/Multipart.h"

#include <QPointer>

namespace {
QString settingsCaption()
{
    return PLVLocalizedString(QStringLiteral("Create a free account at %@"),
                              {PLVTumblr::settings().value(QStringLiteral("SignupAddress"))});
}
} // namespace

PLV_DEFINE_SHARER_CLASS(PLVTumblr, PLVSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Tumblr");
    c.titleIsLocalized = false;
    c.canShareURL = c.canShareText = c.canShareImage = true;
    c.canShareFile = false;
    c.canShareOffline = false;
    c.requiresAuthentication = true;
    c.shareRequiresInternetConnection = true;
    c.skipWithAuthorizingFailed = true;
    c.authorizationFormFields = {
        PLVFormFieldSettings::label(PLVLocalizedString(QStringLiteral("Email")), QStringLiteral("email"), PLVFieldText),
        PLVFormFieldSettings::label(PLVLocalizedString(QStringLiteral("Password")), QStringLiteral("password"),
                                    PLVFieldPassword)};
    // This reads the settings while the class record is still being filled, which works because
    // settings() names its key as a literal and does not ask the record for it.
    c.authorizationFormCaption = settingsCaption();
})

const PLVServiceSettings::Table& PLVTumblr::settingsTable()
{
    static const PLVServiceSettings::Table table = {
        {QStringLiteral("Host"), QStringLiteral("https://www.tumblr.com")},
        {QStringLiteral("SignupAddress"), QStringLiteral("http://www.tumblr.com")},
    };
    return table;
}

PLVServiceSettings PLVTumblr::settings() { return PLVServiceSettings(QStringLiteral("PLVTumblr"), settingsTable()); }

PLVTumblr::PLVTumblr(QObject* parent) : PLVSharer(parent) {}

QUrl PLVTumblr::address(const char* path) const
{
    QUrl url = settings().url(QStringLiteral("Host"));
    url.setPath(QString::fromLatin1(path));
    return url;
}

// ---- Login ----------------------------------------------------------------------------------

void PLVTumblr::authorizationFormValidate(PLVFormController* form)
{
    if (!form)
        return;
    const QVariantMap values = form->formValues();
    PLVActivityIndicator::currentIndicator()->displayActivity(PLVLocalizedString(QStringLiteral("Logging In...")));
    // Both values go into one arg() call, so markers inside them are left alone. If "+" is encoded
    // as "%2B", a second, chained arg() would take its "%2" for the password's place.
    const QString body = QStringLiteral("email=%1&password=%2")
                             .arg(PLVEncode(values.value(QStringLiteral("email")).toString()),
                                  PLVEncode(values.value(QStringLiteral("password")).toString()));
    // Set before the request is made, because authFinished() saves the values through this form.
    setPendingForm(form);
    setRequest(new PLVRequest(address("/api/authenticate"), body, this,
                              [this](PLVRequest* r) { authFinished(r); }, QStringLiteral("POST"), true));
}

void PLVTumblr::authFinished(PLVRequest* request)
{
    if (PLVActivityIndicator* overlay = PLVActivityIndicator::existingIndicator())
        overlay->hide();
    if (request->success()) {
        // Saving closes the form, and this object may be gone when saveForm() returns; the guarded
        // pointer shows that before a member is touched.
        QPointer<PLVTumblr> self(this);
        if (PLVFormController* form = pendingForm())
            form->saveForm(); // stores both values (a keychain failure is reported there) and closes
        if (!self)
            return;
        setPendingForm(nullptr);
        // Both values are read back from the store, so a login whose saving failed does not count
        // as finished.
        if (!getAuthValueForKey(QStringLiteral("email")).isNull()
            && !getAuthValueForKey(QStringLiteral("password")).isNull())
            authorizDidFinish();
        return;
    }
    // The form stays open for another try.
    const QString text = request->statusCode() == 403
                             ? QStringLiteral("Invalid email or password.")
                             : QStringLiteral("The service encountered an error. Please try again later.");
    authorizDidFailWithError(PLV::error(PLVLocalizedString(text)));
}

// ---- Posting --------------------------------------------------------------------------------


QString PLVTumblr::postBody() const
{
    const PLVItem& it = item();
    // Fields are appended in a fixed order. An untitled text "Hi" with no tags, no slug and both
    // switches off gives, after email and password,
    // "&send-to-twitter=no&private=0&type=regular&body=Hi".
    QString body = QStringLiteral("email=%1&password=%2")
                       .arg(PLVEncode(getAuthValueForKey(QStringLiteral("email"))),
                            PLVEncode(getAuthValueForKey(QStringLiteral("password"))));
    body += it.customBoolForSwitchKey(QStringLiteral("twitter")) ? QStringLiteral("&send-to-twitter=auto")
                                                                 : QStringLiteral("&send-to-twitter=no");
    if (!it.tags().isEmpty())
        body += QStringLiteral("&tags=") + PLVEncode(it.tags());
    const QVariant slug = it.customValueForKey(QStringLiteral("slug"));
    // Tests whether the item has a slug at all, so one that is present but empty is still sent.
    if (slug.isValid())
        body += QStringLiteral("&slug=") + PLVEncode(slug.toString());
    body += it.customBoolForSwitchKey(QStringLiteral("private")) ? QStringLiteral("&private=1")
                                                                 : QStringLiteral("&private=0");
    // A URL item becomes a link post, where the title travels as "name"; anything else becomes a
    // regular post, where it travels as "title" beside the body.
    if (it.shareType() == PLVItemShareTypeURL) {
        body += QStringLiteral("&type=link&url=") + PLVEncodeURL(it.URL());
        if (!it.title().isEmpty())
            body += QStringLiteral("&name=") + PLVEncode(it.title());
    } else {
        body += QStringLiteral("&type=regular");
        if (!it.title().isEmpty())
            body += QStringLiteral("&title=") + PLVEncode(it.title());
        body += QStringLiteral("&body=") + PLVEncode(it.text());
    }
    return body;
}

QByteArray PLVTumblr::photoBody(const QByteArray& picture) const
{
    const PLVItem& it = item();
    fnd::MultipartBody::Framing framing;
    framing.leadingCrlf = true;
    framing.ending = fnd::MultipartBody::Ending::Close;
    fnd::MultipartBody body(kBoundary, framing);
    // Multipart fields take the values as they are; the encoding that postBody() needs would end
    // up in the posted text here.
    body.addField(QStringLiteral("email"), getAuthValueForKey(QStringLiteral("email")));
    body.addField(QStringLiteral("password"), getAuthValueForKey(QStringLiteral("password")));
    body.addField(QStringLiteral("type"), QStringLiteral("photo"));
    if (!it.tags().isEmpty())
        body.addField(QStringLiteral("tags"), it.tags());
    if (!it.title().isEmpty())
        body.addField(QStringLiteral("caption"), it.title());
    const QVariant slug = it.customValueForKey(QStringLiteral("slug"));
    if (slug.isValid())
        body.addField(QStringLiteral("slug"), slug.toString());
    body.addField(QStringLiteral("private"),
                  it.customBoolForSwitchKey(QStringLiteral("private")) ? QStringLiteral("1") : QStringLiteral("0"));
    body.addField(QStringLiteral("twitter"),
                  it.customBoolForSwitchKey(QStringLiteral("twitter")) ? QStringLiteral("auto") : QStringLiteral("no"));
    // The item type alone decides how the picture is labelled: a file as GIF, anything else as
    // JPEG. The bytes are not looked at.
    const bool file = it.shareType() == PLVItemShareTypeFile;
    body.addFile(QStringLiteral("data"), file ? QStringLiteral("upload.gif") : QStringLiteral("upload.jpg"),
                 {file ? QByteArrayLiteral("Content-Transfer-Encoding: image/gif")
                       : QByteArrayLiteral("Content-Transfer-Encoding: image/jpg")},
                 picture);
    return body.body();
}

bool PLVTumblr::send()
{
    if (!validateItem()) {
        // A refused item is both reported and answered with false, so the caller must not report
        // it a second time.
        sendDidFailWithError(lastError());
        return false;
    }
    const qint32 type = item().shareType();
    if (type == PLVItemShareTypeText || type == PLVItemShareTypeURL) {
        setRequest(new PLVRequest(address("/api/write"), postBody(), this,
                                  [this](PLVRequest* r) { sendFinished(r); }, QStringLiteral("POST"), true));
        sendDidStart();
        // True means that the post is under way; the result comes through sendFinished() or
        // finish().
        return true;
    }
    if (type == PLVItemShareTypeFile) {
        postPhoto(item().data());
        sendDidStart();
        return true;
    }
    if (type == PLVItemShareTypeImage) {
        // sendDidStart() below does not wait for the conversion, so the start is reported for an
        // image while its JPEG may still be in the making.
        PLVPictureSize::jpegDataLater(item().image(), kPictureLimit, this,
                                      [this](const QByteArray& jpeg) { postPhoto(jpeg); });
        sendDidStart();
        return true;
    }
    // An item of any other type fails with an empty error, as there is no service answer to
    // describe.
    sendDidFailWithError(fnd::Error());
    return false;
}

void PLVTumblr::postPhoto(const QByteArray& picture)
{
    // The last argument is false here, and start() is called by hand at the end, because the
    // header and the body must be in place first.
    auto* request = new PLVRequest(address("/api/write"), QString(), this, [this](PLVRequest* r) { finish(r); },
                                   QStringLiteral("POST"), false);
    // This body is never filled. It only supplies the content type, which has to name the same
    // boundary that photoBody() uses, or the parts could not be told apart.
    fnd::MultipartBody framingOnly(kBoundary);
    request->setHeaderFields({{"Content-Type", framingOnly.contentType()}});
    request->setBodyData(photoBody(picture));
    setRequest(request);
    request->start();
}

void PLVTumblr::reportPostFailure(int status)
{
    // The refused login is the one failure reported with the extra true argument. Of the rest, 500
    // gets the service text and every other status, such as 400, the general one.
    if (status == 403) {
        sendDidFailWithError(PLV::error(PLVLocalizedString(QStringLiteral("Invalid email or password."))), true);
        return;
    }
    const QString text = status == 500 ? QStringLiteral("The service encountered an error. Please try again later.")
                                       : QStringLiteral("There was a sending your post to Tumblr.");
    sendDidFailWithError(PLV::error(PLVLocalizedString(text)));
}

void PLVTumblr::sendFinished(PLVRequest* request)
{
    // Relies on the request's own idea of success, while finish() compares the status itself.
    if (request->success())
        sendDidFinish();
    else
        reportPostFailure(request->statusCode());
}

void PLVTumblr::finish(PLVRequest* request)
{
    // Read as the text post's answer: posted only when the whole answer came; a 200 that stalls or
    // breaks off mid-body is a failure like any other status.
    sendFinished(request);
}
