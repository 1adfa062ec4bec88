#pragma once
// The "Email" action: the item goes into the platform's mail composer, shown through the
// framework's helper; on a device that cannot send mail, "mailto:" opens the mail program instead.
// Needs neither a login nor a connection; can share when the composer can send mail.
//
// The body is the item's custom value "body" when it has one (taken as HTML as it is); otherwise
// it is built as HTML from the item's text, its URL and an "Attached: %@" line, each text
// HTML-escaped, and kept as the custom value "body". Every send attaches the item's data and
// picture again, so a second send of the same item carries its attachments too.
//
// Reports (the sharer is quiet): cancelled when the composer is cancelled or the mail is only kept
// as a draft (nothing went out), finished when it was sent, failed (without an error object) when
// the composer failed. An item that fails validation, or the "mailto:" fallback, reports nothing
// and answers false.
#include "PLVSharer.h"
#include "ui/MailComposeViewController.h"

// The framework's composer: tells the helper when its screen has gone.
class PLVMailComposeViewController : public ui::MailComposeViewController {
    Q_OBJECT
public:
    using ui::MailComposeViewController::MailComposeViewController;
    void viewDidDisappear(bool animated) override;
};

class PLVMail : public PLVSharer, public ui::MailComposeViewControllerDelegate {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVMail)
public:
    explicit PLVMail(QObject* parent = nullptr) : PLVSharer(parent) {}
    bool send() override;
    // Builds the composer and hands it to the helper; false when it could not be shown.
    bool sendMail();
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController* controller,
                                                  ui::MailComposeResult result, const fnd::Error& error) override;
    // The composer of the last sendMail while it is up (tests).
    PLVMailComposeViewController* composer() const { return m_composer; }

    // The body sendMail builds for an item without a custom "body".
    static QString bodyForItem(const PLVItem& item);

private:
    QPointer<PLVMailComposeViewController> m_composer;
};
