/*
 * Checks getUIImageByName against a temporary bundle folder filled with small one-colour pictures,
 * so the colour that comes back tells which file was picked. The fixture points the main bundle at
 * that folder and empties the image cache before a test and after it, because both are global
 * state shared with other tests. The tests cover the choice of extension, names that must not
 * resolve, subfolder names and the cache.
 */
#include "getUIImageByName.h"
#include "foundation/Bundle.h"
#include "ui/ImageCache.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct ArtworkLookup : ::testing::Test {
    QTemporaryDir dir;
    QString previous;
    void SetUp() override
    {
        previous = fnd::Bundle::mainBundle().bundlePath();
        QDir(dir.path()).mkpath("UI/more");
        put("UI/both.png", Qt::red, "PNG");
        put("UI/both.jpg", Qt::blue, "JPG");
        put("UI/onlyjpg.jpg", Qt::green, "JPG");
        put("UI/more/slb_bg.png", Qt::yellow, "PNG");
        put("other/elsewhere.png", Qt::red, "PNG");
        fnd::Bundle::setMainBundlePath(dir.path());
        // Emptied after the path has changed, so no picture cached by an earlier test answers for
        // these files.
        ui::clearImageCache();
    }
    void TearDown() override
    {
        fnd::Bundle::setMainBundlePath(previous);
        ui::clearImageCache();
    }
    void put(const QString& rel, QColor c, const char* fmt)
    {
        QDir(dir.path()).mkpath(QFileInfo(rel).path());
        QImage img(8, 4, QImage::Format_RGB32);
        img.fill(c);
        // A failed save leaves just this function, but as a fatal failure during SetUp it makes
        // gtest skip the test body.
        ASSERT_TRUE(img.save(dir.path() + "/" + rel, fmt));
    }
};
} // namespace

TEST_F(ArtworkLookup, PngWinsJpegFallsBackNeitherGivesNone)
{
    const fnd::Image both = getUIImageByName("both");
    ASSERT_FALSE(both.isNull());
    EXPECT_EQ(both.bitmap().pixelColor(1, 1), QColor(Qt::red));
    const fnd::Image jpg = getUIImageByName("onlyjpg");
    ASSERT_FALSE(jpg.isNull());
    // JPEG is lossy, so pure green (255) is checked with a threshold instead of equality.
    EXPECT_GT(jpg.bitmap().pixelColor(1, 1).green(), 200);
    EXPECT_EQ(jpg.size(), QSizeF(8, 4));
    EXPECT_TRUE(getUIImageByName("missing").isNull());
    EXPECT_TRUE(getUIImageByName("elsewhere").isNull()) << "no search in other folders";
    EXPECT_TRUE(getUIImageByName("both.png").isNull()) << "the name is a base name";
}

TEST_F(ArtworkLookup, SubfolderNamesAndCaching)
{
    EXPECT_FALSE(getUIImageByName("more/slb_bg").isNull());
    const int cached = ui::imageCacheSize();
    getUIImageByName("more/slb_bg");
    // An unchanged count shows that the repeated lookup added no second entry.
    EXPECT_EQ(ui::imageCacheSize(), cached);
    // The existence test is made on every call: a file that disappears is no longer found.
    QFile::remove(dir.path() + "/UI/more/slb_bg.png");
    EXPECT_TRUE(getUIImageByName("more/slb_bg").isNull());
}
