// The length rules of the microblog sharers: counting and cutting by whole characters, Twitter's
// cut of a picture's message, and Sina's "." on every second picture post.
#include "PLVCharacters.h"
#include "SinaWeibo/PLVWeiboSendTag.h"
#include "Twitter/PLVTwitterStatus.h"
#include "foundation/Defaults.h"

#include <gtest/gtest.h>

namespace {

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");       // one character, two UTF-16 units
const QString kFlag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"); // one character, four units
const QString kEAcute = QStringLiteral("e\u0301");                  // e and a combining accent

} // namespace

// Each row gives one text to both count and left, so a change in how a character's borders are
// found shows in both results.
TEST(MicroblogTexts, CountsAndCutsWholeCharacters)
{
    // For "ab", an emoji and "cd", QString's own size is 6, yet the count is 5. A cut to 3 keeps
    // four UTF-16 units, because a surrogate pair must never be split. A cut longer than the text
    // returns it whole.
    struct Case {
        const char* name;
        QString text;
        int count;
        int cutTo;
        QString left;
    } cases[] = {
        {"plain", QStringLiteral("abcdef"), 6, 3, QStringLiteral("abc")},
        {"surrogate pair", QStringLiteral("ab") + kEmoji + QStringLiteral("cd"), 5, 3, QStringLiteral("ab") + kEmoji},
        {"flag of two code points", kFlag + kFlag, 2, 1, kFlag},
        {"combining mark", QStringLiteral("a") + kEAcute + QStringLiteral("b"), 3, 2, QStringLiteral("a") + kEAcute},
        {"shorter than the cut", QStringLiteral("ab"), 2, 5, QStringLiteral("ab")},
        {"empty", QStringLiteral(""), 0, 3, QStringLiteral("")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PLVCharacters::count(c.text), c.count) << c.name;
        EXPECT_EQ(PLVCharacters::left(c.text, c.cutTo), c.left) << c.name;
    }
}

// The rows sit on both sides of the limit. 120 characters pass unchanged, while 121 become 119 and
// the ellipsis, which makes 120 again. With 118 letters and an emoji, the emoji is character 119
// and stays although it ends at unit 120.
TEST(MicroblogTexts, TwitterPictureMessageIsCutTo119CharactersAndAnEllipsis)
{
    const QChar ellipsis(0x2026);
    struct Case {
        const char* name;
        QString status;
        QString expected;
    } cases[] = {
        {"120 characters stay", QString(120, u'a'), QString(120, u'a')},
        {"121 characters are cut", QString(121, u'a'), QString(119, u'a') + ellipsis},
        {"130 characters are cut", QString(130, u'b'), QString(119, u'b') + ellipsis},
        {"the 119th character an emoji", QString(118, u'c') + kEmoji + QString(20, u'd'), QString(118, u'c') + kEmoji + ellipsis},
        {"the 120th character an emoji", QString(119, u'c') + kEmoji + QString(20, u'd'), QString(119, u'c') + ellipsis},
        {"the 119th a letter with its accent", QString(118, u'c') + kEAcute + QString(5, u'd'),
         QString(118, u'c') + kEAcute + ellipsis},
        {"120 emoji stay", QString(kEmoji).repeated(120), QString(kEmoji).repeated(120)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLVTwitterStatus::pictureMessage(c.status), c.expected) << c.name;
}

// The steps depend on their order: the flag one step leaves in the defaults decides what the next
// step posts, so a row cannot be moved or dropped alone.
TEST(MicroblogTexts, WeiboSendTagAlternatesOnEveryPicturePost)
{
    fnd::Defaults& d = fnd::Defaults::standard();
    const QString key = QString::fromLatin1(PLVWeiboSendTag::kDefaultsKey);
    // A flag left by an earlier run would shift the whole sequence by one step. The first row
    // needs the key to be absent.
    d.remove(key);
    struct Step {
        const char* name;
        QString status;
        QString posted;
        // The flag flips on each picture post, even when no dot was added. The dot needs a flag
        // that was on and room for it: 139 characters and the dot make 140, while 140 characters
        // go out as typed.
        bool flagAfter;
    } steps[] = {
        {"absent flag: as typed", QStringLiteral("abc"), QStringLiteral("abc"), true},
        {"then with the dot", QStringLiteral("abc"), QStringLiteral("abc."), false},
        {"then as typed again", QStringLiteral("abc"), QStringLiteral("abc"), true},
        {"140 characters: no dot, flag flips", QString(140, u'x'), QString(140, u'x'), false},
        {"139 characters with the flag off", QString(139, u'x'), QString(139, u'x'), true},
        {"139 characters take the dot", QString(139, u'x'), QString(139, u'x') + u'.', false},
        {"no title is an empty text", QString(), QStringLiteral(""), true},
        {"139 emoji count as 139", QString(kEmoji).repeated(139), QString(kEmoji).repeated(139) + u'.', false},
    };
    for (const Step& s : steps) {
        // QString compares a null and an empty string as equal, so the row without a title checks
        // only that nothing was added to it.
        EXPECT_EQ(PLVWeiboSendTag::nextPictureStatus(s.status), s.posted) << s.name;
        EXPECT_EQ(d.boolForKey(key), s.flagAfter) << s.name;
    }
    // The defaults are shared by the whole process, so the flag must not reach the tests that run
    // later.
    d.remove(key);
}
