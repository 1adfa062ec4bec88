// The multipart body builder in each framing the services ask for, byte for byte, and the fakes'
// reader of such bodies.
#include "MultipartReader.h"
#include "foundation/Multipart.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using fnd::MultipartBody;
using fakes::MultipartMessage;

namespace {

// Picture bytes that look like delimiters and line ends.
const QByteArray kData("\xff\xd8\r\n--B\r\n\0end", 13);

} // namespace

// The same text field and picture are written in five framings, which differ in the leading line
// break, the ending, the spelling of the disposition word and the separator before filename. The
// whole body is compared, so one byte too many or too few fails.
TEST(MultipartBody, WritesEachFramingExactly)
{
    struct Case {
        const char* name;
        MultipartBody::Framing framing;
        QByteArray expected;
    };
    // The expected text spells out UTF-8 bytes. The literal is split before the "e" of "Grüße"
    // because "e" is a hex digit and would otherwise be taken into the \x9f escape.
    const Case cases[] = {
        {"standard", {},
         "--B\r\nContent-Disposition: form-data; name=\"status\"\r\n\r\nGr\xc3\xbc\xc3\x9f" "e\r\n"
         "--B\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"image.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n"
             + kData + "\r\n--B--\r\n"},
        {"lower-case disposition word", {false, MultipartBody::Ending::Close, "Content-disposition", "; "},
         "--B\r\nContent-disposition: form-data; name=\"status\"\r\n\r\nGr\xc3\xbc\xc3\x9f" "e\r\n"
         "--B\r\nContent-disposition: form-data; name=\"pic\"; filename=\"image.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n"
             + kData + "\r\n--B--\r\n"},
        {"leading CR LF, open delimiter at the end", {true, MultipartBody::Ending::OpenDelimiter, "Content-Disposition", "; "},
         "\r\n--B\r\nContent-Disposition: form-data; name=\"status\"\r\n\r\nGr\xc3\xbc\xc3\x9f" "e\r\n"
         "--B\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"image.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n"
             + kData + "\r\n--B\r\n"},
        {"two delimiters at the end, no blank before filename",
         {false, MultipartBody::Ending::TwoDelimiters, "Content-Disposition", ";"},
         "--B\r\nContent-Disposition: form-data; name=\"status\"\r\n\r\nGr\xc3\xbc\xc3\x9f" "e\r\n"
         "--B\r\nContent-Disposition: form-data; name=\"pic\";filename=\"image.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n"
             + kData + "\r\n--B\r\n\r\n--B\r\n"},
        {"leading CR LF and closing delimiter", {true, MultipartBody::Ending::Close, "Content-Disposition", "; "},
         "\r\n--B\r\nContent-Disposition: form-data; name=\"status\"\r\n\r\nGr\xc3\xbc\xc3\x9f" "e\r\n"
         "--B\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"image.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n"
             + kData + "\r\n--B--\r\n"},
    };
    for (const Case& c : cases) {
        MultipartBody body("B", c.framing);
        // The five characters of "Grüße" become seven bytes, as ü and ß take two each.
        body.addField(QStringLiteral("status"), QStringLiteral("Grüße"));
        // The picture holds the delimiter line of boundary B and a zero byte, and still has to
        // come out unchanged. The builder does not escape content, so whoever picks the boundary
        // must make sure it does not occur in the data.
        body.addFile(QStringLiteral("pic"), QStringLiteral("image.jpg"), {"Content-Type: image/jpeg"}, kData);
        EXPECT_EQ(body.body(), c.expected) << c.name;
        // The framing changes the body alone; the header value is the same in all five cases.
        EXPECT_EQ(body.contentType(), "multipart/form-data; boundary=B");
    }
}

TEST(MultipartBody, UuidBoundary)
{
    const QByteArray b = MultipartBody::uuidBoundary();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(QString::fromLatin1(b))
                    .hasMatch())
        << b.constData();
    // Each call makes a new value, so a caller must keep the boundary it was given if it needs it
    // again.
    EXPECT_NE(b, MultipartBody::uuidBoundary());
}

TEST(MultipartReader, ReadsEachFramingBackWithItsEnding)
{
    struct Case {
        MultipartBody::Framing framing;
        // The bytes before the first delimiter; a leading line break from the builder ends up
        // here.
        QByteArray preamble;
        bool closed;
        // Two delimiters at the end enclose one part with nothing in it, so that framing gives 3 +
        // 1 = 4 parts. A single open delimiter has nothing after it and adds none.
        int emptyParts;
    };
    const Case cases[] = {
        {{}, "", true, 0},
        {{true, MultipartBody::Ending::OpenDelimiter, "Content-Disposition", "; "}, "\r\n", false, 0},
        {{false, MultipartBody::Ending::TwoDelimiters, "Content-disposition", ";"}, "", false, 1},
        {{true, MultipartBody::Ending::Close, "Content-Disposition", "; "}, "\r\n", true, 0},
    };
    for (const Case& c : cases) {
        // A boundary other than B is needed here: the picture contains a B delimiter line, at
        // which the reader would split it.
        MultipartBody body("0xKhTmLbOuNdArY", c.framing);
        // The line break inside the value must survive, since only one followed by the delimiter
        // ends a part.
        body.addField(QStringLiteral("content"), QStringLiteral("a\r\nb"));
        body.addField(QStringLiteral("empty"), QString());
        body.addFile(QStringLiteral("pic"), QStringLiteral("image.jpg"), {"Content-Type: \"application/octet-stream\""}, kData);
        const MultipartMessage m = MultipartMessage::parse(body.body(), body.contentType());
        ASSERT_TRUE(m.ok) << m.error.toStdString();
        EXPECT_EQ(m.preamble, c.preamble);
        EXPECT_EQ(m.closed, c.closed);
        // The builder writes a line break after the closing delimiter, and the reader keeps it as
        // the epilogue. Without a closing delimiter there is nothing to keep.
        EXPECT_EQ(m.epilogue, c.closed ? QByteArray("\r\n") : QByteArray());
        // Has to stop the test on a mismatch, because the parts are looked up below. names() then
        // gives three entries even where there are four parts, so the empty one is left out.
        ASSERT_EQ(m.parts.size(), 3 + c.emptyParts);
        EXPECT_EQ(m.names(), QStringList({"content", "empty", "pic"}));
        EXPECT_EQ(m.part("content")->content, "a\r\nb");
        EXPECT_EQ(m.part("empty")->content, "");
        const auto* pic = m.part(QStringLiteral("pic"));
        EXPECT_TRUE(pic->hasFileName);
        EXPECT_EQ(pic->fileName, QStringLiteral("image.jpg"));
        EXPECT_EQ(pic->content, kData);
        // The header was written as "Content-Type" and is found in lower case, so the lookup
        // ignores case. The quotes are part of the value and stay.
        EXPECT_EQ(pic->header("content-type"), "\"application/octet-stream\"");
        EXPECT_EQ(m.fields().size(), 2) << "the file is not a field";
        // The three real parts have indexes 0 to 2, so whatever follows comes from the ending.
        for (int i = 3; i < m.parts.size(); ++i)
            EXPECT_TRUE(m.parts[i].isEmpty());
    }
}

TEST(MultipartReader, RefusesWhatItCannotReadExactly)
{
    // Each row breaks one rule and names a fragment of the error it must cause, so a body refused
    // for another reason fails too. In the third row, for instance, the header announces B while
    // the body uses C, and no delimiter is found.
    const struct {
        const char* body;
        const char* contentType;
        const char* error;
    } cases[] = {
        {"--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--B--\r\n", "text/plain", "not multipart"},
        {"--B\r\n\r\n1\r\n--B--\r\n", "multipart/form-data", "no boundary"},
        {"--C\r\n\r\n1\r\n--C--\r\n", "multipart/form-data; boundary=B", "no delimiter"},
        {"--B Content-Disposition: form-data\r\n\r\n1\r\n--B--\r\n", "multipart/form-data; boundary=B",
         "followed by neither"},
        {"--B\r\nContent-Disposition: form-data; name=\"a\"\r\n1\r\n--B--\r\n", "multipart/form-data; boundary=B",
         "no blank line"},
        {"--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1", "multipart/form-data; boundary=B",
         "not ended by a delimiter"},
        {"--B\r\nContent-Disposition: form-data; name=\"a\"\nX: y\r\n\r\n1\r\n--B--\r\n", "multipart/form-data; boundary=B",
         "bare LF"},
        {"--B\r\nno colon here\r\n\r\n1\r\n--B--\r\n", "multipart/form-data; boundary=B", "malformed header line"},
    };
    for (const auto& c : cases) {
        const MultipartMessage m = MultipartMessage::parse(c.body, c.contentType);
        EXPECT_FALSE(m.ok) << c.body;
        EXPECT_TRUE(m.error.contains(QString::fromLatin1(c.error))) << c.body << " -> " << m.error.toStdString();
    }
    // A quoted boundary and a part without header lines are read.
    const MultipartMessage quoted =
        MultipartMessage::parse("--a b\r\n\r\nraw\r\n--a b--\r\n", "multipart/form-data; boundary=\"a b\"");
    // This boundary contains a blank and so needs its quotes in the header, but the delimiter in
    // the body is "--a b" without them.
    ASSERT_TRUE(quoted.ok) << quoted.error.toStdString();
    ASSERT_EQ(quoted.parts.size(), 1);
    // The line break before the closing delimiter belongs to the delimiter, so the content is
    // "raw" alone.
    EXPECT_EQ(quoted.parts[0].content, "raw");
    // The blank line comes straight after the delimiter line, which is read as a part with no
    // headers and not as an error.
    EXPECT_TRUE(quoted.parts[0].headerLines.isEmpty());
}
