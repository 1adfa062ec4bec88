#pragma once
// The Tumblr sharer: photo posts for pictures, regular posts for texts and link posts for addresses,
// through Tumblr's e-mail-and-password web interface over HTTPS ("/api/authenticate" checks a
// login, "/api/write" takes a post).
//
// Login: the framework's login form (rows "email" and "password"); the typed values are checked
// with the service before the form stores them in the keychain under PLV_AUTH_PLVTumblr. Sharing
// has no share form: a share goes straight to sending, one post in flight, one outcome report.
//
// Settings (PLVServiceSettings, keys "PLVTumblr/<name>"): "Host", the https address of the
// service's interface; "SignupAddress", the web address named in the login form's caption.
#include "PLVServiceSettings.h"
#include "PLVSharer.h"

class PLVTumblr : public PLVSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVTumblr)
public:
    // A photo is encoded as JPEG from quality 0.5 down until it fits in this many bytes.
    static constexpr qint64 kPictureLimit = 10 * 1024 * 1024; // 10485760
    static constexpr const char* kBoundary = "0xKhTmLbOuNdArY";
    static const PLVServiceSettings::Table& settingsTable();
    static PLVServiceSettings settings();

    explicit PLVTumblr(QObject* parent = nullptr);

    QList<PLVFormFieldSettings> shareFormFieldsForType(int) override { return {}; }
    void authorizationFormValidate(PLVFormController* form) override;
    bool validateItem() override { return validateItemWithTitle(); }
    bool send() override;

    // The photo post's body, for the stored credentials and this item (its picture or data given).
    QByteArray photoBody(const QByteArray& picture) const;
    // The regular or link post's form-encoded body.
    QString postBody() const;

private:
    void authFinished(PLVRequest* request);
    void sendFinished(PLVRequest* request);
    // Starts the photo post of this picture (or file data).
    void postPhoto(const QByteArray& picture);
    // The photo post's result, read as the text post's: the status and the whole answer.
    void finish(PLVRequest* request);
    void reportPostFailure(int status);
    QUrl address(const char* path) const;
};
