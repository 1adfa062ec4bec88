/*
 * Sends an item by mail through the platform's composer. send() validates the item and chooses
 * between the composer and a "mailto:" address; sendMail() fills the composer and has the
 * framework's helper show it. The outcome comes later through the delegate callback, which hides
 * the screen and turns the composer's result into the sharer's report.
 */
#include "PLVMail.h"

#include "PLV.h"
#include "ui/Application.h"

PLV_DEFINE_SHARER_CLASS(PLVMail, PLVSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Email");
    c.canShareURL = c.canShareText = c.canShareImage = c.canShareFile = true;
    c.canShareTest = [] { return ui::MailComposeViewController::canSendMail(); };
})

void PLVMailComposeViewController::viewDidDisappear(bool animated)
{
    ui::MailComposeViewController::viewDidDisappear(animated);
    PLV::currentHelper()->viewWasDismissed(this);
}

bool PLVMail::send()
{
    // Set before validation, so it already holds for whatever is reported from here on.
    setQuiet(true);
    if (!validateItem())
        return false;
    if (ui::MailComposeViewController::canSendMail())
        return sendMail();
    ui::Application::shared()->openURL(QUrl(QStringLiteral("mailto:")));
    return false;
}

QString PLVMail::bodyForItem(const PLVItem& item)
{
    QString body;
    auto append = [&body](const QString& part) {
        // The break goes only between parts, never before the first one. Text "a<b" with an
        // untitled file n.txt gives "a&lt;b<br/><br/>Attached: n.txt".
        body = body.isNull() ? part : body + QStringLiteral("<br/><br/>") + part;
    };
    if (!item.text().isNull())
        body = item.text().toHtmlEscaped();
    // Decoding comes before escaping: "%3Cb%3E" in an address first becomes "<b>" and only then
    // "&lt;b&gt;". The other way round, it would reach the mail as markup.
    if (!item.URL().isEmpty())
        append(QUrl::fromPercentEncoding(item.URL().toEncoded()).toHtmlEscaped());
    if (!item.data().isNull())
        append(PLVLocalizedString(QStringLiteral("Attached: %@"),
                                  {(item.title().isEmpty() ? item.filename() : item.title()).toHtmlEscaped()}));
    return body.isNull() ? QStringLiteral("") : body;
}

bool PLVMail::sendMail()
{
    auto* composer = new PLVMailComposeViewController;
    composer->setMailComposeDelegate(this);

    QString body = item().customValueForKey(QStringLiteral("body")).toString();
    if (body.isEmpty()) {
        body = bodyForItem(item());
        // Kept with the item, so a later send uses this body even if the item's text has changed
        // since.
        item().setCustomValue(body, QStringLiteral("body"));
    }
    // The attachments go with every send, whether the body was built now or before.
    if (!item().data().isNull())
        composer->addAttachmentData(item().data(), item().mimeType(), item().filename());
    // Independent of the data above: an item with both carries two attachments. The picture is
    // encoded as JPEG whatever its source format was.
    if (!item().image().isNull())
        composer->addAttachmentData(item().image().jpegData(1.0), QStringLiteral("image/jpeg"),
                                    QStringLiteral("Image.jpg"));
    composer->setSubject(item().title());
    composer->setMessageBody(body, true);

    m_composer = composer;
    fnd::Error refused;
    if (!PLV::currentHelper()->showViewController(composer, &refused)) {
        sendDidFailWithError(refused);
        return false;
    }
    return true;
}

void PLVMail::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController*, ui::MailComposeResult result,
                                                       const fnd::Error&)
{
    // The screen is hidden first, for every result, and only then is the share reported.
    PLV::currentHelper()->hideCurrentViewControllerAnimated(true);
    switch (result) {
    case ui::MailComposeResult::Cancelled:
    case ui::MailComposeResult::Saved: // a draft kept for later has not been sent
        sendDidCancel();
        break;
    case ui::MailComposeResult::Sent:
        sendDidFinish();
        break;
    case ui::MailComposeResult::Failed:
        sendDidFailWithError(fnd::Error());
        break;
    }
}
