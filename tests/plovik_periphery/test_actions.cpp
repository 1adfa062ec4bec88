// The device actions: copy to the pasteboard, save to the photo album, hand to the mail composer.
#include "PLVCopy.h"
#include "PLVMail.h"
#include "PLVPhotoAlbum.h"
#include "PeripheryFixture.h"
#include "foundation/Defaults.h"
#include "ui/Application.h"
#include "ui/Pasteboard.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

struct Actions : ActionScreens {
    OutcomeRecorder recorder;
    QList<QUrl> opened;
    ui::Application::UrlOpener previousOpener;
    QList<ui::MailMessage> handedOver;
    bool handOverWorks = true;

    void SetUp() override
    {
        ActionScreens::SetUp();
        previousOpener = ui::Application::shared()->setURLOpener([this](const QUrl& u) {
            opened << u;
            return true;
        });
        ui::MailComposeViewController::setHandOver([this](const ui::MailMessage& m, fnd::Error* e) {
            if (!handOverWorks) {
                *e = fnd::Error("MailCompose", 3, "no mail program");
                return false;
            }
            handedOver << m;
            return true;
        });
        // A known text on the pasteboard lets a test tell "nothing was copied" from "an empty text
        // was copied".
        ui::Pasteboard::general().setString("before");
    }
    void TearDown() override
    {
        ui::MailComposeViewController::setHandOver(nullptr);
        ui::Application::shared()->setURLOpener(previousOpener);
        ActionScreens::TearDown();
    }
    // Makes a sharer that reports to the recorder. The delegate is set before the item, and the
    // caller owns the result, so it ends with the test body, before TearDown.
    template <class T>
    std::unique_ptr<T> sharerFor(const PLVItem& item)
    {
        auto s = std::make_unique<T>();
        s->setShareDelegate(&recorder);
        s->setItem(item);
        return s;
    }
};

} // namespace

TEST_F(Actions, ClassAnswersTheActionsCannotBeSwitchedOffAndMailNeedsAMailProgram)
{
    struct Case {
        const PLVSharerClass& c;
        QString title;
        QList<int> types;
    } cases[] = {
        {PLVCopy::staticSharerClass(), "Copy", {PLVItemShareTypeURL, PLVItemShareTypeImage}},
        {PLVMail::staticSharerClass(), "Email",
         {PLVItemShareTypeURL, PLVItemShareTypeText, PLVItemShareTypeImage, PLVItemShareTypeFile}},
        {PLVPhotoAlbum::staticSharerClass(), "Save to Photo Album", {PLVItemShareTypeImage}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title.toStdString());
        EXPECT_EQ(k.c.sharerTitle(), k.title);
        // Walks the whole range of share types, so the types missing from a row are checked too:
        // for Copy, text and file must answer false.
        for (int t = PLVItemShareTypeURL; t <= PLVItemShareTypeFile; ++t)
            EXPECT_EQ(k.c.canShareType(t), k.types.contains(t)) << t;
        EXPECT_FALSE(k.c.requiresAuthentication);
        EXPECT_FALSE(k.c.shareRequiresInternetConnection);
        k.c.setCanShare(false); // the per-service switch does not apply
        EXPECT_TRUE(k.c.canShare());
    }
    // The mail test installed in ActionScreens::SetUp reads this flag at each call, so flipping it
    // takes effect at once.
    deviceCanMail = false;
    EXPECT_FALSE(PLVMail::staticSharerClass().canShare());
    EXPECT_TRUE(PLVCopy::staticSharerClass().canShare());
}

TEST_F(Actions, CopyPutsALinkAsTextAndAPictureAsImage)
{
    const QString path = homeDir->path() + "/photo.png";
    // 30 x 20 differs from the 64 x 48 default of testPicture, so the size tells which of the two
    // picture rows reached the pasteboard.
    ASSERT_TRUE(testPicture(30, 20).bitmap().save(path));
    struct Case {
        const char* name;
        PLVItem item;
        QString text;    // on the pasteboard afterwards
        // Also chooses the check: a default QSize is -1 x -1 and so invalid, which sends the row
        // to the text comparison. The empty `text` of the picture rows is not compared.
        QSize imageSize; // of the pasteboard's picture, when one goes there
        QStringList outcome;
        QString overlay;
    } cases[] = {
        {"url", PLVItem::URL(QUrl("https://example.org/a?b=1&c=%C3%A9"), "t"), "https://example.org/a?b=1&c=%C3%A9", {},
         {"started", "finished"}, "Copied!"},
        {"image", PLVItem::image(testPicture(), "t"), "", QSize(64, 48), {"started", "finished"}, "Copied!"},
        {"image by path", PLVItem::imagePath(path, "t"), "", QSize(30, 20), {"started", "finished"}, "Copied!"},
        {"text: nothing to copy", PLVItem::text("words"), "before", {},
         {"started", "failed:Failed to find the image you want to share"}, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each row, so that a result left by the row before cannot pass for this one.
        // The text row relies on it: "before" must still be there after the failed copy.
        ui::Pasteboard::general().setString("before");
        recorder.calls.clear();
        auto copy = sharerFor<PLVCopy>(c.item);
        copy->tryToSend(); // what share does once a URL item's title form is done
        EXPECT_EQ(recorder.calls, c.outcome);
        if (c.imageSize.isValid()) {
            EXPECT_TRUE(ui::Pasteboard::general().hasImage());
            EXPECT_EQ(ui::Pasteboard::general().image().bitmap().size(), c.imageSize);
        } else {
            EXPECT_EQ(ui::Pasteboard::general().string(), c.text);
        }
        // A row with "(none)" only demands that "Copied!" is not shown; the failure may put up
        // feedback of its own.
        if (c.overlay == "(none)")
            EXPECT_NE(overlayText(), "Copied!");
        else
            EXPECT_EQ(overlayText(), c.overlay);
        // The recorder answers false, so the sharer gives its own feedback on a failure; an alert
        // left open would carry over into the next row.
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        // Gives the overlay time to go, or the next row could read this row's "Copied!".
        settle(2);
    }
}

TEST_F(Actions, PhotoAlbumShowsSavedOnlyWhenAFileWasWritten)
{
    const QString album = homeDir->path() + "/Album";
    fnd::Defaults::standard().setValue("PhotoAlbumFolder", album);

    // An image item: the file is in the album, then "Saved!".
    auto saver = sharerFor<PLVPhotoAlbum>(PLVItem::image(testPicture(), "pic"));
    saver->share();
    // The save ends after share() has returned, so the path is awaited. It must be set before the
    // checks below, which read the file back from disk.
    ASSERT_TRUE(waitUntil([&] { return !saver->savedPath().isEmpty(); }));
    EXPECT_EQ(QFileInfo(saver->savedPath()).absolutePath(), album);
    EXPECT_EQ(QImage(saver->savedPath()).size(), QSize(64, 48));
    EXPECT_EQ(overlayText(), "Saved!");
    EXPECT_TRUE(recorder.calls.isEmpty()) << "the album reports neither start nor finish";
    settle(2);

    // A text item writes nothing and shows nothing.
    auto text = sharerFor<PLVPhotoAlbum>(PLVItem::text("words"));
    EXPECT_FALSE(text->send());
    settle(0.1);
    EXPECT_EQ(overlayText(), "(none)");
    // The one file is the picture saved above; the text item added none.
    EXPECT_EQ(QDir(album).entryList(QDir::Files).size(), 1);

    // A save that fails (the album folder cannot be made) ends failed, without "Saved!".
    QFile blocker(homeDir->path() + "/NotAFolder");
    // Opening for writing creates a plain file. No folder can be made beneath a plain file,
    // whatever the user's rights, so the save is sure to fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    fnd::Defaults::standard().setValue("PhotoAlbumFolder", blocker.fileName() + "/Album");
    auto failing = sharerFor<PLVPhotoAlbum>(PLVItem::image(testPicture(), "pic"));
    // True only means that the save was started; the failure arrives later through the delegate.
    EXPECT_TRUE(failing->send());
    ASSERT_TRUE(waitUntil([&] { return !recorder.calls.isEmpty(); }));
    // The recorder has not been cleared in this test, so first() would also reveal a report from
    // the two earlier sharers.
    EXPECT_TRUE(recorder.calls.first().startsWith("failed:")) << recorder.calls.join("|").toStdString();
    EXPECT_NE(overlayText(), "Saved!");
    // Exactly one alert: the delegate declined to handle the failure, so the sharer shows it
    // itself, once.
    EXPECT_EQ(alertTexts().size(), 1);
}

TEST_F(Actions, MailBodiesAreBuiltAsEscapedHtml)
{
    // A body set by the caller wins over the item's text and is taken as HTML, unescaped:
    // "ignored" must not appear in the mail.
    PLVItem customBody = PLVItem::text("ignored");
    customBody.setCustomValue("<p>as given</p>", "body");
    // In the mail body the link is made readable and then escaped: %C3%A9 becomes é and & becomes
    // &amp;. The pasteboard test, by contrast, expects the percent form to be kept.
    PLVItem urlAndText = PLVItem::URL(QUrl("https://example.org/caf%C3%A9?a=1&b=2"), "Title");
    urlAndText.setText("Look <here> & there");
    struct Case {
        const char* name;
        PLVItem item;
        QString body;
        QStringList attachments; // "file name | MIME type"
    } cases[] = {
        {"text and URL", urlAndText, "Look &lt;here&gt; &amp; there<br/><br/>https://example.org/café?a=1&amp;b=2", {}},
        {"URL alone", PLVItem::URL(QUrl("https://example.org/x"), "T"), "https://example.org/x", {}},
        {"text alone", PLVItem::text("plain"), "plain", {}},
        {"file with title", PLVItem::file("PDF", "report.pdf", "application/pdf", "Report <Q3>"),
         "Attached: Report &lt;Q3&gt;", {"report.pdf | application/pdf"}},
        {"file without title", PLVItem::file("PDF", "report.pdf", "application/pdf", QString()), "Attached: report.pdf",
         {"report.pdf | application/pdf"}},
        {"image", PLVItem::image(testPicture(), "Pic"), "", {"Image.jpg | image/jpeg"}},
        {"custom body", customBody, "<p>as given</p>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mail = sharerFor<PLVMail>(c.item);
        // send() goes straight to the composer, without the title form that share() puts before it
        // for a URL item.
        ASSERT_TRUE(mail->send());
        ASSERT_TRUE(mail->composer());
        const ui::MailMessage& m = mail->composer()->message();
        EXPECT_EQ(m.body, c.body);
        EXPECT_TRUE(m.bodyIsHTML);
        // Holds for the file without a title as well, since QString treats a null and an empty
        // string as equal.
        EXPECT_EQ(m.subject, c.item.title());
        QStringList attachments;
        for (const ui::MailAttachment& a : m.attachments)
            attachments << a.fileName + " | " + a.mimeType;
        EXPECT_EQ(attachments, c.attachments);
        EXPECT_EQ(mail->item().customValueForKey("body").toString(), c.body) << "the body is kept with the item";
        mail->composer()->cancel();
        afterTransition();
        settle(1);
    }
}

TEST_F(Actions, ASecondMailOfTheSameItemCarriesItsAttachmentsAgain)
{
    // The first send stores the finished body in the item, so the second finds a custom body. The
    // attachments must be built apart from the body, or the second mail would go out without its
    // file.
    auto mail = sharerFor<PLVMail>(PLVItem::file("DATA", "d.bin", "application/octet-stream", "D"));
    ASSERT_TRUE(mail->send());
    mail->composer()->cancel();
    afterTransition();
    settle(1);
    ASSERT_TRUE(mail->send());
    ASSERT_TRUE(mail->composer());
    const ui::MailMessage& m = mail->composer()->message();
    EXPECT_EQ(m.body, "Attached: D") << "the stored body is used again";
    // One also rules out the file being attached twice, and the next line needs the element to
    // exist.
    ASSERT_EQ(m.attachments.size(), 1);
    EXPECT_EQ(m.attachments[0].data, QByteArray("DATA"));
}

TEST_F(Actions, TheComposerIsShownByTheHelperAndItsEndIsReported)
{
    struct Case {
        const char* name;
        std::function<void(PLVMailComposeViewController*)> act;
        bool handOverWorks;
        // Compared as a whole list, so a "started" would fail the row. The bare "failed:" means
        // that the error arrives with an empty description.
        QStringList outcome;
        int handedOver;
    } cases[] = {
        {"cancel", [](PLVMailComposeViewController* c) { click(c->navigationBar()->leftButton()); },
         true, {"cancelled"}, 0},
        {"send", [](PLVMailComposeViewController* c) { click(c->navigationBar()->rightButton()); },
         true, {"finished"}, 1},
        {"send without a mail program", [](PLVMailComposeViewController* c) { c->send(); }, false,
         {"failed:"}, 0},
        {"kept as a draft", [](PLVMailComposeViewController* c) {
             // Ends the composer through its delegate with the Saved result. A draft has not been
             // sent, so it is reported as cancelled.
             c->mailComposeDelegate()->mailComposeControllerDidFinishWithResult(c, ui::MailComposeResult::Saved, {});
         }, true, {"cancelled"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        handedOver.clear();
        handOverWorks = c.handOverWorks;
        auto mail = sharerFor<PLVMail>(PLVItem::URL(QUrl("https://example.org/p"), "Subject line"));
        mail->share(); // a URL item first asks for its title
        afterTransition();
        ASSERT_TRUE(PLV::currentHelper()->currentView());
        auto* form = qobject_cast<PLVFormController*>(mail->topViewController());
        ASSERT_TRUE(form);
        // Submitting the form leads on to the composer. The two transitions are waited out one
        // after the other, with a short settle between them, before the composer is looked up.
        form->validateForm();
        afterTransition();
        settle(0.1);
        afterTransition();
        PLVMailComposeViewController* composer = mail->composer();
        ASSERT_TRUE(composer);
        ASSERT_TRUE(PLV::currentHelper()->currentView());
        EXPECT_EQ(composer->subjectLabel()->text(), "Subject line");
        EXPECT_EQ(composer->bodyLabel()->text(), "https://example.org/p");
        // Compares addresses to save the screenshot in the first row only; this works because the
        // loop variable is a reference into the array, not a copy.
        if (&c == &cases[0])
            testsupport::saveArtifact(composer->view()->grab().toImage(), "mail_composer");
        c.act(composer);
        // The report is expected at once, before the closing transition has run.
        EXPECT_EQ(recorder.calls, c.outcome);
        EXPECT_EQ(handedOver.size(), c.handedOver);
        if (c.handedOver) {
            EXPECT_EQ(handedOver[0].subject, "Subject line");
        }
        afterTransition();
        settle(1);
        EXPECT_FALSE(PLV::currentHelper()->currentView()) << "the composer has gone";
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(Actions, MailWithoutAMailProgramOpensMailtoAndAnInvalidItemSendsNothing)
{
    deviceCanMail = false;
    auto mail = sharerFor<PLVMail>(PLVItem::text("hi"));
    EXPECT_FALSE(mail->send());
    // The bare scheme opens the mail program without carrying over the item's text "hi".
    EXPECT_EQ(opened, QList<QUrl>{QUrl("mailto:")});
    EXPECT_FALSE(mail->composer());

    deviceCanMail = true;
    opened.clear();
    // A file item with neither data nor name: it is refused before a composer is made, and without
    // a mailto fallback, since mail is available here.
    PLVItem noData;
    noData.setShareType(PLVItemShareTypeFile);
    auto invalid = sharerFor<PLVMail>(noData);
    EXPECT_FALSE(invalid->send());
    EXPECT_FALSE(invalid->composer());
    EXPECT_TRUE(opened.isEmpty());
    // The recorder was not cleared in between, so this covers the mailto case above as well.
    EXPECT_TRUE(recorder.calls.isEmpty());
    EXPECT_EQ(overlayText(), "(none)");
}

TEST(MailHandOver, TheDesktopGivesTheMessageAndItsAttachmentsToTheMailProgram)
{
    // A stand-in for the desktop's xdg-email that writes down its arguments.
    const QString bin = testsupport::tempDir();
    const QString out = bin + "/args.txt";
    {
        QFile script(bin + "/xdg-email");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each argument is followed by a line "@@", so arguments that contain line breaks can
        // still be told apart. The list is written to a temporary name and then renamed, so once
        // the awaited file exists it is complete.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n@@\\n' \"$a\"; done > \"$0.tmp\" && mv \"$0.tmp\" \""
                     + out.toUtf8() + "\"\n");
        script.close();
        // Without the execute permission the script would not be found as a program on the PATH.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // Placed first, so the script is found ahead of an installed xdg-email.
    qputenv("PATH", bin.toUtf8() + ":" + path);
    EXPECT_TRUE(ui::MailComposeViewController::canSendMail());

    ui::MailMessage m;
    // Shell characters on purpose: the subject must arrive unchanged as one argument, which shows
    // that no shell has interpreted it.
    m.subject = "Hello; $(rm -rf ~)";
    m.body = "Look &lt;here&gt;<br/><br/>https://example.org/?a=1&amp;b=2";
    m.bodyIsHTML = true;
    // Names that cannot be used as they stand: one with a path, one with a leading dot, an empty
    // one, and one that repeats the first once its path is removed.
    m.attachments = {{"one", "text/plain", "../../escape.txt"},
                     {"two", "text/plain", ".hidden"},
                     {"three", "application/octet-stream", ""},
                     {"four", "text/plain", "escape.txt"}};
    fnd::Error error;
    ASSERT_TRUE(ui::MailComposeViewController::handOverToMailClient(m, &error)) << error.localizedDescription.toStdString();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(out); }));
    qputenv("PATH", path);

    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList args = QString::fromUtf8(f.readAll()).split("\n@@\n", Qt::SkipEmptyParts);
    // Five arguments for the encoding, subject and body, then a pair for each of the four
    // attachments: 5 + 4 * 2 = 13.
    ASSERT_GE(args.size(), 13);
    // The HTML body arrives as plain text: each <br/> has become a line break, and &lt;, &gt; and
    // &amp; are plain characters again.
    EXPECT_EQ(args.mid(0, 5), (QStringList{"--utf8", "--subject", "Hello; $(rm -rf ~)", "--body",
                                           "Look <here>\n\nhttps://example.org/?a=1&b=2"}));
    QStringList names, contents;
    QString folder;
    // Reads the rest in pairs, the option at i and its file at i + 1, starting at 5, 7, 9 and 11.
    for (int i = 5; i + 1 < args.size(); i += 2) {
        EXPECT_EQ(args[i], "--attach");
        const QFileInfo file(args[i + 1]);
        if (folder.isEmpty())
            folder = file.absolutePath();
        EXPECT_EQ(file.absolutePath(), folder) << "every attachment stays in the hand-over's folder";
        names << file.fileName();
        QFile a(file.absoluteFilePath());
        EXPECT_TRUE(a.open(QIODevice::ReadOnly));
        contents << QString::fromUtf8(a.readAll());
    }
    // The path and the leading dot are dropped. The empty name gets its position, counted from 1,
    // as "Attachment3", and the repeated name gets it in front, as "4-escape.txt", so that it does
    // not overwrite the first file.
    EXPECT_EQ(names, (QStringList{"escape.txt", "hidden", "Attachment3", "4-escape.txt"}));
    EXPECT_EQ(contents, (QStringList{"one", "two", "three", "four"}));
    EXPECT_TRUE(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
}
