/*
 * Shows a prepared mail message and hands it over once, either to a replaceable function or to the
 * xdg-email program. The setters fill one message record and refresh() copies it into the labels
 * once the view is loaded, so they may be called before or after loading. The two bar buttons lead
 * to send() and cancel(), which both end in report(), where a flag lets only the first outcome
 * reach the delegate. The desktop hand-over writes the attachments to a fresh folder and passes
 * their paths as program arguments.
 */
#include "ui/MailComposeViewController.h"

#include "foundation/Paths.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextDocumentFragment>
#include <QUuid>

namespace ui {

namespace {

// The replacement hand-over, shared by all composers; while it is empty, send() uses
// handOverToMailClient.
MailComposeViewController::HandOver& handOverSlot()
{
    static MailComposeViewController::HandOver h;
    return h;
}

std::function<bool()>& canSendSlot()
{
    static std::function<bool()> t;
    return t;
}

fnd::Error mailError(int code, const QString& text) { return fnd::Error(QStringLiteral("MailCompose"), code, text); }

// A file name that stays inside its folder: the last part of the name, without separators or
// leading dots; "Attachment" when nothing is left.
QString plainFileName(const QString& name, int index)
{
    // Backslashes count as separators too: "C:\docs\a.txt" gives "a.txt". A name of ".." loses
    // both dots and becomes "Attachment1" at index 0.
    QString base = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    base.remove(QChar(0));
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    if (base.isEmpty())
        base = QStringLiteral("Attachment%1").arg(index + 1);
    return base;
}

// Folders of earlier hand-overs older than a day are removed: the mail client has read them.
void removeOldAttachmentFolders(const QString& root)
{
    // Both times are compared in UTC, so a change of the local offset does not shift the limit.
    // Younger folders stay because a mail program started earlier may still be reading from them.
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    for (const QFileInfo& info : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (info.lastModified().toUTC() < dayAgo)
            QDir(info.absoluteFilePath()).removeRecursively();
}

} // namespace

QString MailMessage::plainBody() const
{
    return bodyIsHTML ? QTextDocumentFragment::fromHtml(body).toPlainText() : body;
}

MailComposeViewController::MailComposeViewController(QObject* parent) : ViewController(parent) {}

MailComposeViewController::~MailComposeViewController() = default;

bool MailComposeViewController::canSendMail()
{
    // An installed test replaces the lookup entirely. It does not affect handOverToMailClient,
    // which looks for the program itself.
    if (canSendSlot())
        return canSendSlot()();
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty();
}

MailComposeViewController::HandOver MailComposeViewController::setHandOver(HandOver handOver)
{
    HandOver old = std::move(handOverSlot());
    // A moved-from function has an unspecified state, so the slot must be assigned again at once.
    // Passing an empty function restores the desktop's hand-over.
    handOverSlot() = std::move(handOver);
    return old;
}

std::function<bool()> MailComposeViewController::setCanSendMailTest(std::function<bool()> test)
{
    std::function<bool()> old = std::move(canSendSlot());
    canSendSlot() = std::move(test);
    return old;
}

// Error codes: 1 when the program is not found, 2 when the attachments cannot be written, 3 when
// the program does not start. The error is written only on failure and only when the pointer is
// not null.
bool MailComposeViewController::handOverToMailClient(const MailMessage& message, fnd::Error* error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        if (error)
            *error = mailError(1, QStringLiteral("No mail program can be reached on this desktop."));
        return false;
    }
    QStringList args{QStringLiteral("--utf8")};
    if (!message.subject.isEmpty())
        args << QStringLiteral("--subject") << message.subject;
    const QString body = message.plainBody();
    if (!body.isEmpty())
        args << QStringLiteral("--body") << body;
    if (!message.attachments.isEmpty()) {
        // The mail program reads the attachments from files; without a caches folder (no home)
        // there is nowhere of the app's own to put them.
        const QString root = fnd::appFolder(QStandardPaths::CacheLocation, QStringLiteral("MailAttachments"));
        if (root.isEmpty()) {
            if (error)
                *error = mailError(2, QStringLiteral("The attachments cannot be prepared: there is no caches folder "
                                                     "(HOME is not set; XDG_CACHE_HOME names one)."));
            return false;
        }
        // Clean-up happens here, before the new folder is made, because the detached mail program
        // gives no signal when it is done with its files.
        removeOldAttachmentFolders(root);
        // A folder of its own for each hand-over keeps equal file names of different messages
        // apart.
        const QString folder = root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!QDir().mkpath(folder)) {
            if (error)
                *error = mailError(2, QStringLiteral("The attachments cannot be prepared."));
            return false;
        }
        QStringList used;
        for (int i = 0; i < message.attachments.size(); ++i) {
            QString name = plainFileName(message.attachments[i].fileName, i);
            // Names are compared without case, so that files stay distinct on a file system that
            // ignores it. With "a.txt" followed by "A.txt", the second is stored as "2-A.txt".
            if (used.contains(name, Qt::CaseInsensitive))
                name = QStringLiteral("%1-%2").arg(i + 1).arg(name);
            used << name;
            QSaveFile file(QDir(folder).filePath(name));
            const QByteArray& data = message.attachments[i].data;
            // QSaveFile writes to a temporary file and gives it the final name only in commit(),
            // so a failed or short write leaves no partial attachment under that name.
            if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
                if (error)
                    *error = mailError(2, QStringLiteral("The attachments cannot be prepared."));
                // One failed attachment fails the whole message, so the files already written for
                // it go too.
                QDir(folder).removeRecursively();
                return false;
            }
            args << QStringLiteral("--attach") << file.fileName();
        }
    }
    // Recipients come last, as plain arguments without an option in front.
    args << message.toRecipients;
    // The program and each value go as separate arguments; no shell sees them.
    if (!QProcess::startDetached(program, args)) {
        if (error)
            *error = mailError(3, QStringLiteral("The mail program could not be started."));
        return false;
    }
    return true;
}

void MailComposeViewController::setSubject(const QString& subject)
{
    m_message.subject = subject;
    // The subject is also the screen's title; refresh() puts it into the bar's item.
    setTitle(subject);
    refresh();
}

void MailComposeViewController::setMessageBody(const QString& body, bool isHTML)
{
    m_message.body = body;
    m_message.bodyIsHTML = isHTML;
    refresh();
}

void MailComposeViewController::addAttachmentData(const QByteArray& data, const QString& mimeType,
                                                  const QString& fileName)
{
    // The screen lists just the file name. The MIME type stays in the message for a replaced
    // hand-over; handOverToMailClient does not read it.
    m_message.attachments.append({data, mimeType, fileName});
    refresh();
}

void MailComposeViewController::loadView()
{
    auto* root = new View(Screen::bounds());
    root->setBackgroundColor(Qt::white);
    setView(root);
    m_bar = new NavigationBar(QRectF(0, 0, root->width(), 44));
    root->addSubview(m_bar);
    auto* item = new NavigationItem;
    auto* cancelItem = new BarButtonItem(QStringLiteral("Cancel"));
    cancelItem->setAction(this, [this] { cancel(); });
    item->setLeftBarButtonItem(cancelItem);
    auto* sendItem = new BarButtonItem(QStringLiteral("Send"));
    sendItem->setAction(this, [this] { send(); });
    item->setRightBarButtonItem(sendItem);
    m_bar->pushNavigationItem(item);

    // The labels take any number of lines and start at the top left, so long text grows downwards
    // inside its fixed frame.
    auto makeLabel = [root](const QRectF& frame, double size, bool bold) {
        auto* l = new Label(frame);
        l->setFont(bold ? boldSystemFont(size) : systemFont(size));
        l->setNumberOfLines(0);
        l->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        root->addSubview(l);
        return l;
    };
    m_subject = makeLabel(QRectF(10, 50, root->width() - 20, 24), 15, true);
    m_attachments = makeLabel(QRectF(10, 76, root->width() - 20, 36), 12, false);
    m_attachments->setTextColor(QColor(90, 90, 90));
    // The body starts at 116 and ends 10 points above the bottom edge: a root 480 high gives a
    // label 354 high.
    m_body = makeLabel(QRectF(10, 116, root->width() - 20, root->height() - 126), 14, false);
    // Brings in whatever was set before the view existed; the earlier refresh() calls returned
    // without doing anything.
    refresh();
}

void MailComposeViewController::refresh()
{
    // The bar and labels exist only after loadView. Without this check a setter called early would
    // go through null pointers.
    if (!isViewLoaded())
        return;
    m_bar->topItem()->setTitle(m_message.subject);
    m_subject->setText(m_message.subject);
    QStringList names;
    for (const MailAttachment& a : m_message.attachments)
        names << a.fileName;
    m_attachments->setText(names.join(QStringLiteral(", ")));
    m_body->setText(m_message.plainBody());
}

NavigationBar* MailComposeViewController::navigationBar()
{
    // Asking for the view makes sure it is loaded, so the bar exists before it is answered. The
    // label accessors below do the same.
    view();
    return m_bar;
}

Label* MailComposeViewController::subjectLabel()
{
    view();
    return m_subject;
}

Label* MailComposeViewController::bodyLabel()
{
    view();
    return m_body;
}

Label* MailComposeViewController::attachmentsLabel()
{
    view();
    return m_attachments;
}

void MailComposeViewController::report(MailComposeResult result, const fnd::Error& error)
{
    if (m_reported)
        return;
    // Set before the delegate is called, so a delegate that calls send() or cancel() from its
    // callback does not get a second report.
    m_reported = true;
    if (MailComposeViewControllerDelegate* d = m_delegate.get())
        d->mailComposeControllerDidFinishWithResult(this, result, error);
}

void MailComposeViewController::send()
{
    // Checked here as well as in report(), because otherwise a second press would hand the message
    // over again before the report was dropped.
    if (m_reported)
        return;
    fnd::Error error;
    const HandOver& handOver = handOverSlot();
    const bool taken = handOver ? handOver(m_message, &error) : handOverToMailClient(m_message, &error);
    // On success an empty error is passed on, even if the hand-over wrote something into it.
    report(taken ? MailComposeResult::Sent : MailComposeResult::Failed, taken ? fnd::Error() : error);
}

void MailComposeViewController::cancel() { report(MailComposeResult::Cancelled); }

} // namespace ui
