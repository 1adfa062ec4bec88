// The artwork and the string table of the application bundle: every picture the screens look up is
// there, at the size the screens draw it at, really drawn, and with a pressed state that differs from
// its normal one; the string table parses and holds every text the screens look up.
#include "TestSupport.h"
#include "foundation/Bundle.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

const QString kBundle = QStringLiteral(PANO_BUNDLE_DIR);
const QString kArtworkSources = QStringLiteral(PANO_SOURCE_DIR "/resources/artwork");

enum Kind {
    Background, // fully opaque: texts and tables are drawn over it
    Picture,    // anything drawn with transparent parts
};

struct Art {
    const char* name; // relative to the bundle's "UI/" folder, or to the bundle itself for "bundle-root/..."
    int width;
    int height;
    Kind kind;
};

// Sizes marked "fixed" are frames the screens set; the others are this app's layout, which the
// interface files rely on.
const Art kArtwork[] = {
    // Home
    {"kj_bk", 320, 480, Background}, // fixed: the whole screen, also behind the other screens
    {"mz_ic", 260, 128, Picture},
    {"tolv_btn", 240, 50, Picture}, {"tolv_btn1", 240, 50, Picture},
    {"bx_btn", 240, 50, Picture}, {"bx_btn1", 240, 50, Picture},
    {"velk_btn", 240, 50, Picture}, {"velk_btn1", 240, 50, Picture},
    {"gd_btn", 240, 50, Picture}, {"gd_btn1", 240, 50, Picture},
    {"bbh_btn", 44, 44, Picture}, {"bbh_btn1", 44, 44, Picture},
    {"sz_btn", 44, 44, Picture}, {"sz_btn1", 44, 44, Picture},
    // More-apps screen, as the home screen hands it over
    {"more/slb_bg", 320, 44, Background}, // fixed: the title label spans (81, 0, 158, 44)
    {"more/fh_btn", 62, 37, Picture},     // fixed: the close button's frame (10, 3, 62, 37)
    {"more/ht1_bg", 320, 70, Background}, // fixed: rows are 70 high, the background 320 x 70
    {"more/ht2_bg", 320, 70, Background},
    {"more/xz_btn", 56, 31, Picture}, // fixed: the badge is 56 x 31
    // Title bar
    {"st_bg", 320, 44, Background},                            // fixed: (0, 0, 320, 44)
    {"san_btn", 62, 37, Picture}, {"san_btn1", 62, 37, Picture}, // placed at (10, 3) in the bar
    // Capture screen
    {"xlt_bg", 320, 102, Picture}, // fixed: the bar is 320 x 102
    {"zbps_btn", 80, 80, Picture}, {"bnps_btn", 80, 80, Picture},
    {"scd_btn", 80, 80, Picture}, {"dzd_btn", 80, 80, Picture},
    {"pst_ic", 100, 100, Picture}, {"st_ic", 100, 100, Picture}, // st_ic is square: the pie's radius is half its width
    {"xs_ic", 64, 64, Picture},
    {"nsd_ic", 57, 31, Picture}, {"sd_ic", 57, 31, Picture}, {"zdsg_ic", 57, 31, Picture}, // fixed: (19, 15, 57, 31)
    // Preview screen
    {"xt_bg", 320, 46, Background}, // bottom buttons at y 5, 36 high
    {"al_yac_btn", 62, 37, Picture}, {"al_yac_btn1", 62, 37, Picture},
    {"al_yad_btn", 62, 37, Picture}, {"al_yad_btn1", 62, 37, Picture},
    {"xan_btn", 105, 36, Picture}, {"xan_btn1", 105, 36, Picture}, // fixed: frames (x, 5, 105, 36)
    {"fx_bg", 260, 216, Picture}, {"fx_bg1", 260, 156, Picture},
    {"xc_btn", 220, 44, Picture}, {"xc_btn1", 220, 44, Picture},
    {"fx_btn", 220, 44, Picture}, {"fx_btn1", 220, 44, Picture},
    {"qx_btn", 220, 44, Picture}, {"qx_btn1", 220, 44, Picture},
    // Crop overlay: icons at their natural size in 36 x 36 handles
    {"yzd_btn", 36, 36, Picture}, {"yyd_btn", 36, 36, Picture},
    {"zxd_btn", 36, 36, Picture}, {"yxd_btn", 36, 36, Picture},
    // Share progress bar: fixed, a 237 x 18 track; a 9-high fill with a 4-point left cap
    {"jdt_bg", 237, 18, Picture}, {"juts", 9, 9, Picture},
    // Keyboard bar, read by file name from the bundle's top folder: strip (0, 33, 320, 7), button 53 x 40
    {"bundle-root/fa_ct_bg", 320, 7, Background},
    {"bundle-root/fa_ct_btn", 53, 40, Picture},
    {"bundle-root/fa_wx", 30, 24, Picture},
    // Service icons of the share and settings rows, read by file name ("<sharerId>_icon.png")
    {"bundle-root/PLVFacebook_icon", 29, 29, Picture}, {"bundle-root/PLVTwitter_icon", 29, 29, Picture},
    {"bundle-root/PLVTumblr_icon", 29, 29, Picture},   {"bundle-root/PLVFlickr_icon", 29, 29, Picture},
    {"bundle-root/PLVQZone_icon", 29, 29, Picture},    {"bundle-root/PLVKaixin_icon", 29, 29, Picture},
    {"bundle-root/PLVRenren_icon", 29, 29, Picture},   {"bundle-root/PLVSinaWeibo_icon", 29, 29, Picture},
    {"bundle-root/PLVQQ_icon", 29, 29, Picture},       {"bundle-root/PLV163_icon", 29, 29, Picture},
    // The more-apps screen's placeholder icon, in its 50 x 50 icon view
    {"bundle-root/LCastBundle.bundle/photoDefault", 50, 50, Picture},
};

// Pictures with a pressed (or, for the capture screen's Start, disabled) state of their own.
const std::pair<const char*, const char*> kStatePairs[] = {
    {"tolv_btn", "tolv_btn1"}, {"bx_btn", "bx_btn1"}, {"velk_btn", "velk_btn1"}, {"gd_btn", "gd_btn1"},
    {"bbh_btn", "bbh_btn1"},   {"sz_btn", "sz_btn1"}, {"san_btn", "san_btn1"},   {"al_yac_btn", "al_yac_btn1"},
    {"al_yad_btn", "al_yad_btn1"}, {"xan_btn", "xan_btn1"}, {"xc_btn", "xc_btn1"}, {"fx_btn", "fx_btn1"},
    {"qx_btn", "qx_btn1"},     {"scd_btn", "dzd_btn"},  {"zbps_btn", "bnps_btn"},
};

QString pngPath(const QString& name)
{
    if (name.startsWith(QStringLiteral("bundle-root/")))
        return kBundle + QLatin1Char('/') + name.mid(12) + QStringLiteral(".png");
    return kBundle + QStringLiteral("/UI/") + name + QStringLiteral(".png");
}

QImage load(const QString& name)
{
    return QImage(pngPath(name)).convertToFormat(QImage::Format_ARGB32);
}

struct Coverage {
    double opaqueShare = 0; // pixels with alpha >= 250
    double seenShare = 0;   // pixels with alpha >= 16
    double luminance = 0;   // mean luminance of the seen pixels, alpha-weighted
    int colours = 0;        // distinct colours (coarse)
};

Coverage measure(const QImage& img)
{
    Coverage c;
    QSet<QRgb> colours;
    double lumSum = 0, alphaSum = 0;
    long opaque = 0, seen = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = row[x];
            const int a = qAlpha(p);
            if (a >= 250) ++opaque;
            if (a >= 16) {
                ++seen;
                colours.insert(p & 0xf0f0f0f0u);
            }
            const double lum = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
            lumSum += lum * a;
            alphaSum += a;
        }
    }
    const double n = double(img.width()) * img.height();
    c.opaqueShare = opaque / n;
    c.seenShare = seen / n;
    c.luminance = alphaSum > 0 ? lumSum / alphaSum : 0;
    c.colours = colours.size();
    return c;
}

TEST(Artwork, EveryPictureIsThereAtItsSizeAndDrawn)
{
    for (const Art& a : kArtwork) {
        SCOPED_TRACE(a.name);
        const QImage img = load(QString::fromLatin1(a.name));
        ASSERT_FALSE(img.isNull()) << "missing " << pngPath(QString::fromLatin1(a.name)).toStdString();
        EXPECT_EQ(img.width(), a.width);
        EXPECT_EQ(img.height(), a.height);
        const Coverage c = measure(img);
        EXPECT_GT(c.seenShare, 0.08) << "almost nothing is drawn";
        EXPECT_GE(c.colours, 3) << "a flat block of one colour";
        if (a.kind == Background) {
            EXPECT_GT(c.opaqueShare, 0.99) << "a background must cover what lies under it";
        }
    }
}

TEST(Artwork, PressedStatesDifferAndLookPressed)
{
    for (const auto& [normalName, pressedName] : kStatePairs) {
        SCOPED_TRACE(std::string(normalName) + " / " + pressedName);
        const QImage normal = load(QString::fromLatin1(normalName));
        const QImage pressed = load(QString::fromLatin1(pressedName));
        ASSERT_FALSE(normal.isNull());
        ASSERT_FALSE(pressed.isNull());
        // A button keeps its frame when its state changes, so both pictures share one size.
        EXPECT_EQ(normal.size(), pressed.size());
        long differing = 0;
        for (int y = 0; y < normal.height(); ++y)
            for (int x = 0; x < normal.width(); ++x)
                if (normal.pixel(x, y) != pressed.pixel(x, y)) ++differing;
        EXPECT_GT(differing, normal.width() * normal.height() / 10) << "the states look nearly the same";
        // Pressed and disabled states are darker than the normal one.
        EXPECT_LT(measure(pressed).luminance, measure(normal).luminance - 8);
    }
}

TEST(Artwork, FlashModesAreThreeDifferentPictures)
{
    const QImage off = load(QStringLiteral("nsd_ic")), on = load(QStringLiteral("sd_ic")),
                 autoMode = load(QStringLiteral("zdsg_ic"));
    EXPECT_NE(off, on);
    EXPECT_NE(on, autoMode);
    EXPECT_NE(off, autoMode);
}

TEST(Artwork, HoldPieIsSymmetricAroundItsCentre)
{
    // The capture screen reveals "st_ic" by a sector around the centre of its square; the picture must
    // look the same in every direction, or the pie would fill unevenly.
    const QImage pie = load(QStringLiteral("st_ic"));
    ASSERT_EQ(pie.width(), pie.height());
    const int n = pie.width();
    for (int y = 0; y < n; y += 7)
        for (int x = 0; x < n; x += 7) {
            const QRgb a = pie.pixel(x, y), b = pie.pixel(n - 1 - x, n - 1 - y), c = pie.pixel(y, x);
            EXPECT_LE(std::abs(qAlpha(a) - qAlpha(b)), 12) << x << "," << y;
            EXPECT_LE(std::abs(qAlpha(a) - qAlpha(c)), 12) << x << "," << y;
        }
    // Its edge ring is drawn out to the square's edge, where the pie's arc runs.
    EXPECT_GT(qAlpha(pie.pixel(n / 2, 3)), 128);
    EXPECT_GT(qAlpha(pie.pixel(n / 2, n / 2)), 0);
}

TEST(Artwork, ProgressFillStretchesCleanly)
{
    // The fill is stretched from its 4-point left cap: the fifth column is repeated, so it must be
    // opaque from top to bottom and continue the picture's body.
    const QImage fill = load(QStringLiteral("juts"));
    ASSERT_GE(fill.width(), 5);
    for (int y = 1; y < fill.height() - 1; ++y)
        EXPECT_EQ(qAlpha(fill.pixel(4, y)), 255) << y;
    // The track's groove is where the fill goes: (5, 5, 227, 9) must lie inside the drawn track.
    const QImage track = load(QStringLiteral("jdt_bg"));
    EXPECT_EQ(qAlpha(track.pixel(5 + 113, 5 + 4)), 255);
    EXPECT_EQ(qAlpha(track.pixel(5, 9)), 255);
    EXPECT_EQ(qAlpha(track.pixel(231, 9)), 255);
}

TEST(Artwork, ListCoversEverySource)
{
    // Every SVG in the sources is a picture listed above (so the list and the sizes stay complete),
    // and none of them needs fonts, which the renderer on a phone-less machine may lack.
    QSet<QString> listed;
    for (const Art& a : kArtwork)
        listed.insert(QString::fromLatin1(a.name));
    QDirIterator it(kArtworkSources, {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QString rel = QDir(kArtworkSources).relativeFilePath(path);
        rel.chop(4);
        ++count;
        EXPECT_TRUE(listed.contains(rel)) << rel.toStdString() << " is not in the test's list";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString svg = QString::fromUtf8(f.readAll());
        for (const char* banned : {"<text", "font-family", "font-size", "<filter", "<mask", "<pattern", "<image"})
            EXPECT_FALSE(svg.contains(QLatin1String(banned))) << rel.toStdString() << " uses " << banned;
    }
    EXPECT_EQ(count, int(std::size(kArtwork)));
}

// ---------------------------------------------------------------------------------------------------
// String table.

struct Entry {
    QString key;
    QString value;
};

// Reads the table strictly: every line is blank, a comment, or  "key" = "value";  (the app's own
// reader skips what it does not understand, so a typo would otherwise just lose a text).
std::vector<Entry> readStrictly(const QString& path, QStringList& errors)
{
    std::vector<Entry> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        errors << QStringLiteral("cannot open ") + path;
        return out;
    }
    const QString text = QString::fromUtf8(f.readAll());
    static const QRegularExpression line(
        QString::fromUtf8(R"re(^"((?:[^"\\]|\\.)*)"\s*=\s*"((?:[^"\\]|\\.)*)";$)re"));
    bool inComment = false;
    int n = 0;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        ++n;
        const QString l = raw.trimmed();
        if (inComment) {
            inComment = !l.contains(QStringLiteral("*/"));
            continue;
        }
        if (l.isEmpty() || l.startsWith(QStringLiteral("//")))
            continue;
        if (l.startsWith(QStringLiteral("/*"))) {
            inComment = !l.contains(QStringLiteral("*/"));
            continue;
        }
        const auto m = line.match(l);
        if (!m.hasMatch()) {
            errors << QStringLiteral("line %1 is not an entry: %2").arg(n).arg(l);
            continue;
        }
        out.push_back({m.captured(1), m.captured(2)});
    }
    return out;
}

QStringList formatSpecifiers(const QString& s)
{
    QStringList out;
    static const QRegularExpression spec(QStringLiteral("%(?:@|d|%|[0-9]*\\$?[@dsf])"));
    for (auto it = spec.globalMatch(s); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

const char* const kTexts[] = {
    // Home, about, title bars
    "      Start", "        Bremix Jorn", "        Bremix Velk", "      More", "Home", "app_name", "app_version",
    "app_version_str",
    // Capture
    "Hold your device vertically", "Warning", "Failed to initialize the device", "OK", "Images are being taken!",
    "processing %d%%", "Generic Notification",
    // Preview and its share run
    "Back", "Save", "Edit", "Cut", "Reset", "      Save to album", "      Share to SNS", "Cancel", "Saved!",
    "Image is sharing to %@...", "Error",
    "An error occurred while sharing at (%@), if you can't deal with it, you can try to login these SNS again.",
    // Share and settings screens
    "Share to SNS", "Close", "Share", "Please write something...", "Have shared a picture from #Bremix#", "Config",
    "config_the_sns_first", "Setting", "    SNS Setting", "Logged", "Login", "Logout", "    %@", "Logged!", "Logout!",
    "MODAL_ALERT_OK_BTN",
};

const QSet<QString> kSymbolicKeys = {QStringLiteral("app_name"), QStringLiteral("app_version"),
                                     QStringLiteral("app_version_str"), QStringLiteral("config_the_sns_first"),
                                     QStringLiteral("MODAL_ALERT_OK_BTN")};

TEST(StringTable, ParsesStrictlyWithoutDuplicates)
{
    QStringList errors;
    const auto entries = readStrictly(kBundle + QStringLiteral("/Localizable.strings"), errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    QSet<QString> seen;
    for (const Entry& e : entries) {
        EXPECT_FALSE(seen.contains(e.key)) << "twice: " << e.key.toStdString();
        seen.insert(e.key);
        EXPECT_FALSE(e.value.isEmpty()) << e.key.toStdString();
        // A translation must keep the placeholders that the code fills in.
        if (!kSymbolicKeys.contains(e.key)) {
            EXPECT_EQ(formatSpecifiers(e.key), formatSpecifiers(e.value)) << e.key.toStdString();
        }
    }
    // The app's own reader sees the same entries.
    const QHash<QString, QString> parsed = [&] {
        QFile f(kBundle + QStringLiteral("/Localizable.strings"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return fnd::parseStringsTable(QString::fromUtf8(f.readAll()));
    }();
    EXPECT_EQ(parsed.size(), int(entries.size()));
}

TEST(StringTable, HoldsEveryTextTheScreensLookUp)
{
    fnd::Bundle bundle(kBundle);
    QStringList errors;
    const auto entries = readStrictly(kBundle + QStringLiteral("/Localizable.strings"), errors);
    QSet<QString> keys;
    for (const Entry& e : entries)
        keys.insert(e.key);
    for (const char* t : kTexts) {
        const QString key = QString::fromUtf8(t);
        SCOPED_TRACE(t);
        EXPECT_TRUE(keys.contains(key)) << "missing";
        // English texts translate to themselves, leading blanks kept (they space a title from its icon).
        if (!kSymbolicKeys.contains(key)) {
            EXPECT_EQ(bundle.localizedString(key), key);
        }
    }
    EXPECT_EQ(bundle.localizedString(QStringLiteral("app_name")), QStringLiteral("Panorama"));
    EXPECT_EQ(bundle.localizedString(QStringLiteral("app_version")), QStringLiteral("About"));
    EXPECT_EQ(bundle.localizedString(QStringLiteral("app_version_str")), QStringLiteral("Version"));
    EXPECT_NE(bundle.localizedString(QStringLiteral("config_the_sns_first")), QStringLiteral("config_the_sns_first"));
    EXPECT_EQ(bundle.localizedString(QStringLiteral("MODAL_ALERT_OK_BTN")), QStringLiteral("OK"));
}

// ---------------------------------------------------------------------------------------------------
// Contact sheet and mock screens, for a person to look at (saved as test artefacts).

void drawTitle(QPainter& p, const QRect& r, const QString& text, int size, Qt::Alignment align = Qt::AlignCenter)
{
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(size);
    p.setFont(f);
    p.setPen(QColor(0, 0, 0, 150));
    p.drawText(r.translated(1, 1), align, text);
    p.setPen(Qt::white);
    p.drawText(r, align, text);
}

void drawAt(QPainter& p, int x, int y, const char* name)
{
    p.drawImage(x, y, load(QString::fromLatin1(name)));
}

QImage mockHome()
{
    QImage img(320, 480, QImage::Format_ARGB32);
    QPainter p(&img);
    drawAt(p, 0, 0, "kj_bk");
    drawAt(p, 30, 40, "mz_ic");
    const char* buttons[][2] = {{"tolv_btn", "      Start"}, {"bx_btn", "        Bremix Jorn"},
                                {"velk_btn", "        Bremix Velk"}, {"gd_btn1", "      More"}};
    int y = 186;
    for (const auto& b : buttons) {
        drawAt(p, 40, y, b[0]);
        drawTitle(p, QRect(40, y + (QByteArray(b[0]).endsWith('1') ? 2 : 0), 240, 46), QString::fromUtf8(b[1]), 17);
        y += 58;
    }
    drawAt(p, 14, 424, "bbh_btn");
    drawAt(p, 262, 424, "sz_btn");
    return img;
}

QImage mockCapture()
{
    QImage img(320, 480, QImage::Format_ARGB32);
    QPainter p(&img);
    // A stand-in for the camera picture.
    QLinearGradient sky(0, 0, 0, 409);
    sky.setColorAt(0, QColor(120, 160, 200));
    sky.setColorAt(0.55, QColor(200, 215, 225));
    sky.setColorAt(0.56, QColor(90, 110, 80));
    sky.setColorAt(1, QColor(60, 70, 50));
    p.fillRect(0, 0, 320, 409, sky);
    drawAt(p, 110, 150, "pst_ic");
    {
        // The hold pie at 60 %.
        QImage pie = load(QStringLiteral("st_ic"));
        QPainterPath sector;
        sector.moveTo(50, 50);
        sector.arcTo(QRectF(0, 0, 100, 100), 90, -0.6 * 360);
        sector.closeSubpath();
        p.save();
        p.translate(110, 150);
        p.setClipPath(sector);
        p.drawImage(0, 0, pie);
        p.restore();
    }
    drawAt(p, 128, 168, "xs_ic");
    drawTitle(p, QRect(128, 168, 64, 64), QStringLiteral("3"), 22);
    // A second indicator, turned and offset, as while tracking.
    p.save();
    p.translate(160 + 75, 200);
    p.rotate(12);
    p.scale(0.8, 0.8);
    p.setOpacity(0.6);
    drawAt(p, -32, -32, "xs_ic");
    p.restore();
    drawAt(p, 19, 15, "zdsg_ic");
    drawAt(p, 0, 328, "xlt_bg");
    drawAt(p, 120, 339, "scd_btn");
    p.fillRect(0, 430, 320, 50, QColor(40, 40, 40));
    drawTitle(p, QRect(0, 430, 320, 50), QStringLiteral("(ad)"), 12);
    return img;
}

// The background with a stand-in panorama across the screen.
QImage screenWithPanorama(const QRect& band)
{
    QImage img(320, 480, QImage::Format_ARGB32);
    QPainter p(&img);
    drawAt(p, 0, 0, "kj_bk");
    QLinearGradient pano(band.topLeft(), band.bottomRight());
    pano.setColorAt(0, QColor(90, 130, 170));
    pano.setColorAt(1, QColor(200, 170, 120));
    p.fillRect(band, pano);
    return img;
}

QImage mockPreview()
{
    QImage img = screenWithPanorama(QRect(0, 200, 320, 77));
    QPainter p(&img);
    drawAt(p, 0, 0, "st_bg");
    drawAt(p, 10, 3, "san_btn");
    drawTitle(p, QRect(10, 3, 62, 35), QStringLiteral("Back"), 14);
    drawAt(p, 248, 3, "san_btn1");
    drawTitle(p, QRect(248, 5, 62, 35), QStringLiteral("Save"), 14);
    drawAt(p, 0, 434, "xt_bg");
    drawAt(p, 108, 439, "xan_btn");
    drawTitle(p, QRect(108, 439, 105, 34), QStringLiteral("Edit"), 15);
    // Export panel.
    const int px = 30, py = 120;
    drawAt(p, px, py, "fx_bg");
    drawTitle(p, QRect(px, py + 8, 260, 30), QStringLiteral("Save"), 18);
    const char* rows[][2] = {{"xc_btn", "      Save to album"}, {"fx_btn1", "      Share to SNS"}, {"qx_btn", "Cancel"}};
    int y = py + 56;
    for (const auto& r : rows) {
        drawAt(p, px + 20, y, r[0]);
        drawTitle(p, QRect(px + 20, y + (QByteArray(r[0]).endsWith('1') ? 2 : 0), 220, 40), QString::fromUtf8(r[1]), 15);
        y += 52;
    }
    return img;
}

QImage mockCropAndShare()
{
    QImage img = screenWithPanorama(QRect(0, 150, 320, 90));
    QPainter p(&img);
    const QRect crop(60, 160, 200, 70);
    p.fillRect(QRect(0, 150, 320, 10), QColor(0, 0, 0, 178));
    p.fillRect(QRect(0, 230, 320, 10), QColor(0, 0, 0, 178));
    p.fillRect(QRect(0, 160, 60, 70), QColor(0, 0, 0, 178));
    p.fillRect(QRect(260, 160, 60, 70), QColor(0, 0, 0, 178));
    p.setPen(QPen(QColor(255, 255, 255, 153), 2));
    p.drawRect(crop);
    drawAt(p, crop.left() - 18, crop.top() - 18, "yzd_btn");
    drawAt(p, crop.right() - 17, crop.top() - 18, "yyd_btn");
    drawAt(p, crop.left() - 18, crop.bottom() - 17, "zxd_btn");
    drawAt(p, crop.right() - 17, crop.bottom() - 17, "yxd_btn");
    drawAt(p, 0, 0, "st_bg");
    drawAt(p, 10, 3, "al_yac_btn");
    drawAt(p, 248, 3, "al_yad_btn");
    // Share progress alert.
    const int ax = 30, ay = 290;
    drawAt(p, ax, ay, "fx_bg1");
    drawTitle(p, QRect(ax + 10, ay + 12, 240, 44), QStringLiteral("Image is sharing to Flickr..."), 15);
    drawAt(p, ax + 11, ay + 62, "jdt_bg");
    const QImage fill = load(QStringLiteral("juts"));
    const int w = 150;
    p.drawImage(QRect(ax + 16, ay + 67, 4, 9), fill, QRect(0, 0, 4, 9));
    p.drawImage(QRect(ax + 20, ay + 67, w - 8, 9), fill, QRect(4, 0, 1, 9));
    p.drawImage(QRect(ax + 16 + w - 4, ay + 67, 4, 9), fill, QRect(5, 0, 4, 9));
    drawAt(p, ax + 20, ay + 94, "qx_btn");
    drawTitle(p, QRect(ax + 20, ay + 94, 220, 40), QStringLiteral("Cancel"), 15);
    return img;
}

QImage mockMoreAndKeyboard()
{
    QImage img(320, 480, QImage::Format_ARGB32);
    QPainter p(&img);
    drawAt(p, 0, 0, "kj_bk");
    drawAt(p, 0, 0, "more/slb_bg");
    drawTitle(p, QRect(81, 0, 158, 44), QStringLiteral("More apps"), 18);
    drawAt(p, 10, 3, "more/fh_btn");
    drawTitle(p, QRect(21, 3, 51, 35), QStringLiteral("Back"), 13);
    for (int i = 0; i < 4; ++i) {
        const int y = 44 + i * 70;
        drawAt(p, 0, y, i % 2 ? "more/ht2_bg" : "more/ht1_bg");
        p.drawImage(10, y + 10, load(QStringLiteral("bundle-root/LCastBundle.bundle/photoDefault")));
        drawTitle(p, QRect(70, y + 10, 175, 50), QStringLiteral("Bremix app %1").arg(i + 1), 16,
                  Qt::AlignLeft | Qt::AlignVCenter);
        drawAt(p, 255, y + 21, "more/xz_btn");
        drawTitle(p, QRect(255, y + 21, 56, 28), QStringLiteral("free"), 14);
    }
    // The keyboard bar over a keyboard.
    p.fillRect(0, 264 + 40, 320, 216, QColor(200, 204, 210));
    drawAt(p, 0, 264 + 33, "bundle-root/fa_ct_bg");
    drawAt(p, 10, 264, "bundle-root/fa_ct_btn");
    drawAt(p, 10 + (53 - 30) / 2, 264 + (40 - 24) / 2, "bundle-root/fa_wx");
    return img;
}

TEST(Artwork, ContactSheet)
{
    const int cell = 140, label = 18, cols = 6;
    const int rows = (int(std::size(kArtwork)) + cols - 1) / cols;
    QImage sheet(cols * cell, rows * (cell + label), QImage::Format_ARGB32);
    sheet.fill(QColor(120, 124, 130));
    QPainter p(&sheet);
    int i = 0;
    for (const Art& a : kArtwork) {
        const QRect box((i % cols) * cell, (i / cols) * (cell + label), cell, cell);
        // A checkerboard shows what is transparent.
        for (int y = 0; y < cell; y += 10)
            for (int x = 0; x < cell; x += 10)
                if (((x + y) / 10) % 2)
                    p.fillRect(box.left() + x, box.top() + y, 10, 10, QColor(140, 144, 150));
        QImage img = load(QString::fromLatin1(a.name));
        if (img.width() > cell - 8 || img.height() > cell - 8)
            img = img.scaled(cell - 8, cell - 8, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawImage(box.left() + (cell - img.width()) / 2, box.top() + (cell - img.height()) / 2, img);
        QFont f = p.font();
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(box.left(), box.bottom(), cell, label), Qt::AlignCenter,
                   QString::fromLatin1(a.name).remove(QStringLiteral("bundle-root/")));
        ++i;
    }
    p.end();
    testsupport::saveArtifact(sheet, QStringLiteral("artwork_contact_sheet"));

    const QImage screens[] = {mockHome(), mockCapture(), mockPreview(), mockCropAndShare(), mockMoreAndKeyboard()};
    QImage strip(int(std::size(screens)) * 330 - 10, 480, QImage::Format_ARGB32);
    strip.fill(Qt::black);
    QPainter sp(&strip);
    for (int k = 0; k < int(std::size(screens)); ++k)
        sp.drawImage(k * 330, 0, screens[k]);
    sp.end();
    const QString path = testsupport::saveArtifact(strip, QStringLiteral("artwork_mock_screens"));
    EXPECT_TRUE(QFile::exists(path));
}

} // namespace
