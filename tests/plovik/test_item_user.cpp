// Share items (copy rules, dictionary form, custom values), user records, the MD5 text helper and
// property lists.
#include "PLVItem.h"
#include "PLVStringMD5.h"
#include "PLVUser.h"
#include "TestSupport.h"
#include "foundation/PropertyList.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <limits>

// Items made without a title must give a null string, not an empty one. dictionaryRepresentation
// leaves absent fields out, so the difference decides whether the title key appears in the stored
// form.
TEST(PLVItem, FactoriesSetTypeAndFields)
{
    EXPECT_EQ(PLVItem::URL(QUrl("http://a.b")).shareType(), PLVItemShareTypeURL);
    EXPECT_TRUE(PLVItem::URL(QUrl("http://a.b")).title().isNull());
    EXPECT_EQ(PLVItem::URL(QUrl("http://a.b"), "t").title(), "t");
    EXPECT_EQ(PLVItem::text("x").shareType(), PLVItemShareTypeText);
    EXPECT_EQ(PLVItem::image(fnd::Image(QImage(2, 2, QImage::Format_RGB32)), "t").shareType(), PLVItemShareTypeImage);
    // An image item made from a path keeps only the path: its share type is already image, but
    // image() stays null. The pixels are read later, when a sharer validates the item.
    const PLVItem p = PLVItem::imagePath("/tmp/p.jpg", "t");
    EXPECT_EQ(p.shareType(), PLVItemShareTypeImage);
    EXPECT_TRUE(p.image().isNull());
    EXPECT_EQ(p.imagePath(), "/tmp/p.jpg");
    const PLVItem f = PLVItem::file("abc", "a.txt", "text/plain", "t");
    EXPECT_EQ(f.shareType(), PLVItemShareTypeFile);
    EXPECT_EQ(f.filename(), "a.txt");
    EXPECT_EQ(f.mimeType(), "text/plain");
}

TEST(PLVItem, CopySharesImageAndDataButNotTexts)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::blue);
    PLVItem source = PLVItem::image(fnd::Image(img), "Source");
    source.setData(QByteArray(1000, 'x'));
    source.setCustomValue("1", "geo");
    PLVItem copy = source.copy();
    // Equal cache keys mean both QImage objects still refer to the same pixel data. A deep copy,
    // or a write to either one, would give a new key.
    EXPECT_EQ(copy.image().bitmap().cacheKey(), source.image().bitmap().cacheKey()) << "the same image";
    // The pointers are equal only while both byte arrays share one buffer. constData() is used
    // because the non-const data() would detach and make a private copy just by being called.
    EXPECT_EQ(copy.data().constData(), source.data().constData()) << "the same bytes";
    copy.setTitle("Copy");
    // The custom dictionary has to be separate in the copy. Were it held by shared reference,
    // writing "0" here would also change the source's "geo" from "1".
    copy.setCustomValue("0", "geo");
    EXPECT_EQ(source.title(), "Source");
    EXPECT_EQ(source.customValueForKey("geo"), "1");
}

TEST(PLVItem, CustomValues)
{
    PLVItem i;
    EXPECT_FALSE(i.custom().has_value());
    // An invalid QVariant means "remove", but it still has an effect on an item with no
    // dictionary: custom() goes from no value to an empty map. Further down the same call deletes
    // the stored "v".
    i.setCustomValue(QVariant(), "k");
    ASSERT_TRUE(i.custom().has_value()) << "a nil value makes the dictionary";
    EXPECT_TRUE(i.custom()->isEmpty());
    i.setCustomValue("v", "k");
    EXPECT_EQ(i.customValueForKey("k"), "v");
    i.setCustomValue(QVariant(), "k");
    EXPECT_FALSE(i.customValueForKey("k").isValid());

    // Only the string "1" counts as on. The integer 1 is false although its text is also "1", so
    // the check must look at the type and not just convert to a string. The invalid value is never
    // stored and stands for a missing key.
    const std::pair<QVariant, bool> cases[] = {{"1", true}, {"0", false}, {"true", false}, {QVariant(), false}, {1, false}};
    for (const auto& [value, expected] : cases) {
        PLVItem s;
        if (value.isValid())
            s.setCustomValue(value, "sw");
        EXPECT_EQ(s.customBoolForSwitchKey("sw"), expected) << value.toString().toStdString();
    }
}

TEST(PLVItem, DictionaryFormRoundTripsItsFieldsAndNothingElse)
{
    PLVItem i = PLVItem::URL(QUrl("http://example.com/a%20b/%E5%85%A8"), "Title");
    i.setText("Text");
    i.setTags("a b");
    i.setCustomValue("35.6", "lat");
    i.setImagePath("/tmp/x.jpg");
    i.setData("bytes");
    const QVariantMap d = i.dictionaryRepresentation();
    EXPECT_EQ(d.value("shareType").toInt(), 1);
    // The URL is stored in readable form, with percent escapes decoded: %20 becomes a space and
    // %E5%85%A8 the one character those three UTF-8 bytes encode. The comparison of back.URL()
    // below proves that this text still parses to an equal QUrl.
    EXPECT_EQ(d.value("URL").toString(), QString::fromUtf8("http://example.com/a b/\xE5\x85\xA8"));
    // QVariantMap keeps its keys sorted by code unit, so the upper-case "URL" comes before
    // "custom". The image path and the data were set above and are absent on purpose.
    EXPECT_EQ(d.keys(), (QStringList{"URL", "custom", "shareType", "tags", "text", "title"}));

    // Through a property list, as the offline queue stores it.
    const auto bytes = fnd::PropertyList::data(d);
    ASSERT_TRUE(bytes.has_value());
    const PLVItem back = PLVItem::itemFromDictionary(fnd::PropertyList::fromData(*bytes).toMap());
    EXPECT_EQ(back.shareType(), 1);
    EXPECT_EQ(back.URL(), i.URL());
    EXPECT_EQ(back.title(), "Title");
    EXPECT_EQ(back.text(), "Text");
    EXPECT_EQ(back.tags(), "a b");
    EXPECT_EQ(back.customValueForKey("lat"), "35.6");
    EXPECT_TRUE(back.imagePath().isNull());
    EXPECT_TRUE(back.data().isNull());

    const PLVItem empty = PLVItem::itemFromDictionary({});
    EXPECT_EQ(empty.shareType(), 0);
    EXPECT_TRUE(empty.URL().isEmpty());
    EXPECT_TRUE(empty.title().isNull());
    EXPECT_FALSE(empty.custom().has_value());
    // The share type is written even when it is 0, while unset fields add no key. An empty item
    // therefore gives a map with one entry, not an empty map.
    EXPECT_EQ(PLVItem().dictionaryRepresentation(), (QVariantMap{{"shareType", 0}}));
}

TEST(PLVUser, RecordFromAServiceAnswerWithNulls)
{
    // The identifier is a JSON number too large for 32 bits, and it must come out as all its
    // digits, never in exponent form such as 1.23e+12. The nulls become null variants, which a
    // property list cannot hold, so the record has to drop them at both levels.
    const QJsonObject answer = QJsonDocument::fromJson(R"({"userID": 1234567890123, "userName": null,
        "attributes": {"avatar": "a.png", "bio": null}})").object();
    const PLVUser u = PLVUser::fromDictionary(answer.toVariantMap());
    EXPECT_EQ(u.userID(), "1234567890123");
    EXPECT_TRUE(u.userName().isNull());
    const QVariantMap record = u.dictionaryRepresentation();
    EXPECT_EQ(record.value("userID"), "1234567890123");
    EXPECT_FALSE(record.contains("userName"));
    EXPECT_EQ(record.value("attributes").toMap(), (QVariantMap{{"avatar", "a.png"}}));
    EXPECT_TRUE(fnd::PropertyList::data(record).has_value()) << "the record can be written";
    EXPECT_TRUE(PLVUser().dictionaryRepresentation().isEmpty());
    // A value that is neither text nor a number, here a list, gives a null identifier instead of
    // some converted text.
    EXPECT_TRUE(PLVUser::fromDictionary({{"userID", QVariantList{1}}}).userID().isNull());
}

// Numbers in an answer's text fields: whole ones as their decimal text, anything else (a fraction,
// one beyond qint64, not a number) as no text.
TEST(PLVUser, TextOfANumberIsItsWholeValueOrNothing)
{
    // The two limits are the delicate rows. -9223372036854775808.0 is exactly -2^63, the lowest
    // qint64, and is accepted; 9223372036854775808.0 is 2^63, one above the highest, and is
    // refused. The highest qint64 itself has no exact double and rounds up to 2^63, so a plain
    // "not greater than the maximum" test would let that row through.
    const struct {
        QVariant value;
        const char* text;
    } cases[] = {
        {12.0, "12"},
        {-3.0, "-3"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {12.5, ""},
        {9223372036854775808.0, ""},
        {2.88889e107, ""},
        {-1e300, ""},
        {std::numeric_limits<double>::infinity(), ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {QVariant(qint64(42)), "42"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLVUser::textValue(c.value).toStdString(), c.text) << c.value.toDouble();
}

TEST(MD5String, StandardDigestsInLowerCaseHex)
{
    // The last row fixes the encoding: the character is the two bytes C3 A9 in UTF-8 but the
    // single byte E9 in Latin-1, so digesting another encoding would change the result. The ASCII
    // rows cannot show that.
    struct Case { QString in; const char* hex; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {QString::fromUtf8("\xC3\xA9"), "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MD5String(c.in), QString::fromLatin1(c.hex)) << c.in.toStdString();
    // A text with a NUL is digested whole, not cut at the NUL.
    const QString withNul = QString::fromLatin1("ab\0cd", 5);
    EXPECT_NE(MD5String(withNul), MD5String("ab"));
    // The expected digest is taken directly over the same five bytes, with the length given so
    // that the literal is not cut at its NUL. The text is plain ASCII, so its UTF-8 form is those
    // same bytes.
    EXPECT_EQ(MD5String(withNul), QString::fromLatin1(QCryptographicHash::hash(QByteArray("ab\0cd", 5), QCryptographicHash::Md5).toHex()));
}

TEST(PropertyList, XmlAndBinaryRoundTrip)
{
    // The values are chosen to survive both formats exactly. XML dates are in UTC with whole
    // seconds, so the date has no fraction; the byte array needs its explicit length of 3 because
    // its first byte is a NUL.
    const QVariantMap value{{"s", QString::fromUtf8("t\xC3\xA9xt")},
                            {"i", qint64(-42)},
                            {"b", true},
                            {"r", 2.5},
                            {"d", QByteArray("\x00\x01\x02", 3)},
                            {"t", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
                            {"a", QVariantList{"x", qint64(1)}},
                            {"m", QVariantMap{{"k", "v"}}}};
    for (auto format : {fnd::PropertyList::Format::XML, fnd::PropertyList::Format::Binary}) {
        const QString path = testsupport::tempDir() + (format == fnd::PropertyList::Format::XML ? "/x.plist" : "/b.plist");
        ASSERT_TRUE(fnd::PropertyList::writeFile(path, value, format));
        // The reader is not told the format. It has to recognise XML and binary by itself, since
        // the same call serves both files.
        const auto back = fnd::PropertyList::readDictionary(path);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, value);
    }
}

TEST(PropertyList, RefusesWhatItCannotStoreAndReadsNoJunk)
{
    fnd::Error e;
    // A null value makes the whole write fail instead of being skipped, and the error text carries
    // the path of the offending entry, here "/n" for key "n" at the top level.
    EXPECT_FALSE(fnd::PropertyList::data(QVariantMap{{"n", QVariant()}}, fnd::PropertyList::Format::XML, &e));
    EXPECT_TRUE(e.localizedDescription.contains("/n"));
    EXPECT_FALSE(fnd::PropertyList::fromData("not a plist").isValid());
    EXPECT_FALSE(fnd::PropertyList::fromData(QByteArray()).isValid());
    EXPECT_FALSE(fnd::PropertyList::readDictionary(testsupport::tempDir() + "/none.plist").has_value());
    const QString arr = testsupport::tempDir() + "/arr.plist";
    ASSERT_TRUE(fnd::PropertyList::writeFile(arr, QVariantList{"x"}));
    // The file is a valid property list, but its root is an array. readDictionary must give no
    // value then, not an empty dictionary, so callers can tell the two apart.
    EXPECT_FALSE(fnd::PropertyList::readDictionary(arr).has_value());
}

// A record file is outside input: a string or a stray key holding a NUL must read without ending
// the process (libplist's copying readers assert on them).
TEST(PropertyList, StringsWithANulByteReadByTheirLength)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    // The length 28 is needed because the literal holds a NUL: 8 for the opening tag, 3 for a, NUL
    // and b, 9 for the closing tag and 8 for the plist end. Without it the array would stop after
    // "a".
    const QByteArray string = head + QByteArray("<string>a\0b</string></plist>", 28);
    const QVariant s = fnd::PropertyList::fromData(string);
    EXPECT_TRUE(s.toString().startsWith(QLatin1Char('a'))) << "the text before the NUL is kept";
    EXPECT_EQ(s.toString().size(), 3) << "read by its length, not cut at the NUL";

    const QByteArray strayKey = head + QByteArray("<key>a\0\0b</key></plist>", 24);
    const QVariant k = fnd::PropertyList::fromData(strayKey);
    EXPECT_FALSE(k.toString().contains(QLatin1Char('b'))) << "nothing past the NUL is made up";
}
