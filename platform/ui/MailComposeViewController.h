#pragma once
// The mail composer: a screen that shows a prepared message (subject, body, attachments) under a
// bar with "Cancel" and "Send", and tells its mail delegate how it ended.
//
// On this desktop "Send" hands the message with its attachments to the user's mail client (the
// desktop's xdg-email, which opens the client's own composer filled in); the hand-over is one
// replaceable function, so tests capture the message instead. canSendMail answers whether a mail
// client can be reached that way; without one, callers fall back to opening "mailto:".
//
// Contract: main thread only. The delegate is referred to, not owned, and told exactly once:
// Cancel -> Cancelled; Send -> Sent when the hand-over took the message, Failed (with its error)
// when it did not. The screen does not close itself; the delegate dismisses it.
#include "foundation/Error.h"
#include "ui/DelegateRef.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/ViewController.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>

namespace ui {

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

struct MailAttachment {
    QByteArray data;
    QString mimeType;
    QString fileName;
};

struct MailMessage {
    QString subject;
    QStringList toRecipients;
    QString body;
    bool bodyIsHTML = false;
    QList<MailAttachment> attachments;
    // The body as plain text (the HTML rendered to text when it is HTML).
    QString plainBody() const;
};

class MailComposeViewController;

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController* controller,
                                                          MailComposeResult result, const fnd::Error& error) = 0;
};

class MailComposeViewController : public ViewController {
    Q_OBJECT
public:
    explicit MailComposeViewController(QObject* parent = nullptr);
    ~MailComposeViewController() override;

    // The hand-over to the mail client; answers false with *error set when nothing took the message.
    using HandOver = std::function<bool(const MailMessage& message, fnd::Error* error)>;
    static bool canSendMail();
    // Replace the hand-over and the test of canSendMail (null: back to the desktop's); each answers
    // the previous one.
    static HandOver setHandOver(HandOver handOver);
    static std::function<bool()> setCanSendMailTest(std::function<bool()> test);
    // The desktop's hand-over: attachments are written to files of their own (under the caches
    // folder, named after their plain file names) and given with the message to xdg-email.
    static bool handOverToMailClient(const MailMessage& message, fnd::Error* error);

    MailComposeViewControllerDelegate* mailComposeDelegate() const { return m_delegate.get(); }
    void setMailComposeDelegate(MailComposeViewControllerDelegate* d) { m_delegate = d; }

    void setSubject(const QString& subject);
    void setToRecipients(const QStringList& recipients) { m_message.toRecipients = recipients; }
    void setMessageBody(const QString& body, bool isHTML);
    void addAttachmentData(const QByteArray& data, const QString& mimeType, const QString& fileName);
    const MailMessage& message() const { return m_message; }

    // What the bar's buttons do.
    void send();
    void cancel();

    // The screen's parts (tests).
    NavigationBar* navigationBar();
    Label* subjectLabel();
    Label* bodyLabel();
    Label* attachmentsLabel();

protected:
    void loadView() override;

private:
    void refresh();
    void report(MailComposeResult result, const fnd::Error& error = {});

    MailMessage m_message;
    DelegateRef<MailComposeViewControllerDelegate> m_delegate;
    bool m_reported = false;
    QPointer<NavigationBar> m_bar;
    QPointer<Label> m_subject, m_body, m_attachments;
};

} // namespace ui
