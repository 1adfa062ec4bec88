// The image bridge, the strip assembly and the sequence splitter.
#include "ImageBridge.h"
#include "PanoramaFromParts.h"
#include "stitching/SplitComponent.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// ---------------------------------------------------------------- image bridge

QImage halves(QSize size, QColor left, QColor right)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, size.width() / 2, size.height(), left);
    p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), right);
    return image;
}

const uchar* pixelOf(const IplImage* image, int row, int column)
{
    return reinterpret_cast<const uchar*>(image->imageData) + row * image->widthStep + column * 3;
}

struct BridgeSizeCase {
    const char* name;
    fnd::Image photo;
    int width, height;
};

TEST(ImageBridge, FrameIsThreeQuartersOfThePhotoTruncated)
{
    const QImage plain = halves(QSize(480, 640), Qt::red, Qt::blue);
    const BridgeSizeCase cases[] = {
        {"capture still 480x640", fnd::Image(plain), 360, 480},
        {"481x641 truncates", fnd::Image(halves(QSize(481, 641), Qt::red, Qt::blue)), 360, 480},
        {"turned still: size as shown", fnd::Image(halves(QSize(640, 480), Qt::red, Qt::blue), fnd::Image::Right), 360, 480},
        {"scale 2: points, not pixels", fnd::Image(plain, fnd::Image::Up, 2.0), 180, 240},
        {"1x1 gives 0x0", fnd::Image(halves(QSize(1, 1), Qt::red, Qt::red)), 0, 0},
        {"missing photo gives 0x0", fnd::Image(), 0, 0},
    };
    for (const auto& c : cases) {
        IplImageHolder frame(CreateIplImageFromUIImage(c.photo));
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(frame->width, c.width) << c.name;
        EXPECT_EQ(frame->height, c.height) << c.name;
        EXPECT_EQ(frame->nChannels, 3) << c.name;
        EXPECT_EQ(frame->depth, IPL_DEPTH_8U) << c.name;
        EXPECT_GE(frame->widthStep, 3 * c.width) << c.name;
    }
}

TEST(ImageBridge, FramePixelsAreTheScaledPhotoInRgbOrder)
{
    // Red left half, blue right half with a green bar at photo rows 400..479 (frame rows 300..359).
    QImage photo = halves(QSize(480, 640), QColor(255, 0, 0), QColor(0, 0, 255));
    QPainter(&photo).fillRect(0, 400, 480, 80, QColor(0, 255, 0));
    IplImageHolder frame(CreateIplImageFromUIImage(fnd::Image(photo)));
    ASSERT_EQ(frame->width, 360);

    auto expectPixel = [&](int row, int column, int r, int g, int b) {
        const uchar* px = pixelOf(frame.get(), row, column);
        EXPECT_EQ(px[0], r) << row << "," << column;
        EXPECT_EQ(px[1], g) << row << "," << column;
        EXPECT_EQ(px[2], b) << row << "," << column;
    };
    expectPixel(10, 10, 255, 0, 0);
    expectPixel(10, 178, 255, 0, 0);  // the edge at photo column 240 lands at frame column 180
    expectPixel(10, 182, 0, 0, 255);
    expectPixel(470, 350, 0, 0, 255);
    expectPixel(330, 20, 0, 255, 0);
}

TEST(ImageBridge, FrameHonoursThePhotoOrientation)
{
    // Stored sideways: top half red, bottom half blue; shown turned right, red is on the right.
    QImage stored(640, 480, QImage::Format_RGB32);
    QPainter p(&stored);
    p.fillRect(0, 0, 640, 240, Qt::red);
    p.fillRect(0, 240, 640, 240, Qt::blue);
    p.end();
    IplImageHolder frame(CreateIplImageFromUIImage(fnd::Image(stored, fnd::Image::Right)));
    ASSERT_EQ(frame->width, 360);
    ASSERT_EQ(frame->height, 480);
    EXPECT_EQ(pixelOf(frame.get(), 240, 20)[2], 255);  // left: blue
    EXPECT_EQ(pixelOf(frame.get(), 240, 340)[0], 255); // right: red
}

TEST(ImageBridge, RoundTripKeepsSizeColoursAndRowsAfterTheFrameIsFreed)
{
    QImage photo = halves(QSize(482, 8), QColor(200, 10, 30), QColor(5, 150, 250)); // 361-wide frame
    IplImage* frame = CreateIplImageFromUIImage(fnd::Image(photo));
    ASSERT_EQ(frame->width, 361);
    ASSERT_GT(frame->widthStep, 3 * 361); // OpenCV pads rows to four bytes
    const int widthStep = frame->widthStep;
    const fnd::Image back = UIImageFromIplImage(frame);
    cvReleaseImage(&frame); // the image keeps its own copy

    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSizeF(361, 6));
    EXPECT_EQ(back.orientation(), fnd::Image::Up);
    EXPECT_EQ(back.scale(), 1.0);
    EXPECT_EQ(back.bitmap().bytesPerLine(), widthStep);
    EXPECT_FALSE(back.bitmap().hasAlphaChannel());
    EXPECT_EQ(back.bitmap().pixel(5, 3), qRgb(200, 10, 30));
    EXPECT_EQ(back.bitmap().pixel(355, 3), qRgb(5, 150, 250));
}

TEST(ImageBridge, UnusableImagesGiveNoPlatformImage)
{
    EXPECT_TRUE(UIImageFromIplImage(nullptr).isNull());
    IplImageHolder floats(cvCreateImage(cvSize(4, 4), IPL_DEPTH_32F, 3));
    EXPECT_TRUE(UIImageFromIplImage(floats.get()).isNull());
    IplImageHolder empty(cvCreateImage(cvSize(0, 0), IPL_DEPTH_8U, 3));
    EXPECT_TRUE(UIImageFromIplImage(empty.get()).isNull());
}

// ---------------------------------------------------------------- strip assembly

// A part whose every pixel is a known function of (row, column) and a tag, all below 250.
struct Pattern {
    int tag;
    uchar channel(int row, int column, int ch) const
    {
        return static_cast<uchar>((row * (3 + tag) + column * (5 + ch) + 40 * tag + 17 * ch) % 250);
    }
};

IplImageHolder makePart(int width, int height, Pattern pattern)
{
    IplImageHolder part(cvCreateImage(cvSize(width, height), IPL_DEPTH_8U, 3));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int ch = 0; ch < 3; ++ch)
                reinterpret_cast<uchar*>(part->imageData)[r * part->widthStep + c * 3 + ch] = pattern.channel(r, c, ch);
    return part;
}

QRgb rgbOf(Pattern p, int row, int column)
{
    return qRgb(p.channel(row, column, 0), p.channel(row, column, 1), p.channel(row, column, 2));
}

struct Assembled {
    fnd::Image image;
    std::string console;
};

Assembled assemble(const std::vector<const IplImage*>& parts)
{
    testing::internal::CaptureStdout();
    Assembled out{PanoramaFromParts(parts), {}};
    std::fflush(stdout);
    out.console = testing::internal::GetCapturedStdout();
    return out;
}

TEST(PanoramaFromParts, OnePartIsThePanorama)
{
    const Pattern a{1};
    IplImageHolder part = makePart(360, 480, a);
    const Assembled out = assemble({part.get()});
    ASSERT_EQ(out.image.size(), QSizeF(360, 480));
    EXPECT_EQ(out.console, "");
    EXPECT_FALSE(out.image.bitmap().hasAlphaChannel());
    for (int c : {0, 100, 359})
        for (int r : {0, 240, 479})
            EXPECT_EQ(out.image.bitmap().pixel(c, r), rgbOf(a, r, c)) << r << "," << c;
}

TEST(PanoramaFromParts, TwoFramesOverlapBy160WithACrossFade)
{
    const Pattern a{1}, b{2};
    IplImageHolder left = makePart(360, 480, a), right = makePart(360, 480, b);
    const Assembled out = assemble({left.get(), right.get()});
    const QImage& img = out.image.bitmap();
    ASSERT_EQ(out.image.size(), QSizeF(560, 480));
    EXPECT_EQ(out.console, "0,0,480\n");
    for (int r : {0, 123, 479}) {
        for (int c = 0; c < 250; ++c) // the first frame alone, strip columns 0..49 included
            ASSERT_EQ(img.pixel(c, r), rgbOf(a, r, c)) << r << "," << c;
        for (int c = 311; c < 560; ++c) // the second frame (from its column 111) alone
            ASSERT_EQ(img.pixel(c, r), rgbOf(b, r, c - 200)) << r << "," << c;
        // Column 280 = strip column 80, t = 0.5: the truncated mean.
        for (int ch = 0; ch < 3; ++ch) {
            const int mean = (a.channel(r, 280, ch) + b.channel(r, 80, ch)) / 2;
            const QRgb px = img.pixel(280, r);
            const int got = ch == 0 ? qRed(px) : ch == 1 ? qGreen(px) : qBlue(px);
            EXPECT_EQ(got, mean) << "row " << r << " channel " << ch;
        }
    }
    // The fade is monotone between the two: strip column 110 is the right part already.
    EXPECT_EQ(img.pixel(310, 7), rgbOf(b, 7, 110));
}

struct HeightCase {
    std::vector<int> heights;
    int H;
    std::string console;
};

TEST(PanoramaFromParts, PartsAreCentredAndFadeToBlackOutsideThem)
{
    const HeightCase cases[] = {
        {{480, 500}, 500, "10,0,500\n"},
        {{480, 481}, 481, "0,0,481\n"},
        {{480, 480, 500}, 500, "10,10,500\n10,0,500\n"},
    };
    for (const auto& c : cases) {
        std::vector<IplImageHolder> owned;
        std::vector<const IplImage*> parts;
        for (size_t k = 0; k < c.heights.size(); ++k) {
            owned.push_back(makePart(360, c.heights[k], Pattern{int(k) + 1}));
            parts.push_back(owned.back().get());
        }
        const Assembled out = assemble(parts);
        const QImage& img = out.image.bitmap();
        ASSERT_EQ(img.height(), c.H);
        ASSERT_EQ(img.width(), int(c.heights.size()) * 200 + 160);
        EXPECT_EQ(out.console, c.console);
        const int y0 = (c.H - c.heights[0]) / 2;
        if (y0 > 0) {
            EXPECT_EQ(img.pixel(100, y0 - 1), qRgb(0, 0, 0));                   // above the part: black
            EXPECT_EQ(img.pixel(100, y0), rgbOf(Pattern{1}, 0, 100));           // its first row
            EXPECT_EQ(img.pixel(100, y0 + c.heights[0]), qRgb(0, 0, 0));        // below it: black
            EXPECT_EQ(img.pixel(220, 0), qRgb(0, 0, 0));                        // strip, left only
        }
    }
    // Both neighbours 480 high in a 500-high panorama: their strip is black above and below.
    IplImageHolder p1 = makePart(360, 480, Pattern{1}), p2 = makePart(360, 480, Pattern{2}),
                   p3 = makePart(360, 500, Pattern{3});
    const QImage img = assemble({p1.get(), p2.get(), p3.get()}).image.bitmap();
    for (int c = 200; c < 360; ++c) {
        ASSERT_EQ(img.pixel(c, 3), qRgb(0, 0, 0)) << c;
        ASSERT_EQ(img.pixel(c, 495), qRgb(0, 0, 0)) << c;
    }
    // Half way through the fade from a black row of part 2 into part 3.
    const int mean = Pattern{3}.channel(3, 80, 0) / 2;
    EXPECT_EQ(qRed(img.pixel(480, 3)), mean);
}

// A grey part (100 pixels wide unless told) whose rows sit in a wider buffer full of 255s: reading outside the part
// would show the 255s.
struct NarrowPart {
    std::vector<uchar> buffer = std::vector<uchar>(300 * 3 * 480, 255);
    IplImage header;
    explicit NarrowPart(int width = 100)
    {
        cvInitImageHeader(&header, cvSize(width, 480), IPL_DEPTH_8U, 3);
        header.widthStep = 300 * 3;
        header.imageSize = header.widthStep * 480;
        header.imageData = reinterpret_cast<char*>(buffer.data());
        for (int r = 0; r < 480; ++r)
            for (int c = 0; c < width * 3; ++c)
                buffer[r * 900 + c] = 90;
    }
};

TEST(PanoramaFromParts, PartNarrowerThanTheOverlapIsNotReadOutsideItsPixels)
{
    NarrowPart narrow;
    const Pattern a{1};
    IplImageHolder wide = makePart(360, 480, a);
    const QRgb grey = qRgb(90, 90, 90);
    auto mix = [](int left, int right, int c) {
        const float t = static_cast<float>(c - 50) / 60.0f;
        return static_cast<int>((1.0f - t) * left + t * right);
    };
    for (const auto& parts : {std::vector<const IplImage*>{wide.get(), &narrow.header},
                              std::vector<const IplImage*>{&narrow.header, wide.get()}}) {
        const bool wideFirst = parts[0] == wide.get();
        SCOPED_TRACE(wideFirst ? "wide, then narrow" : "narrow, then wide");
        const QImage img = assemble(parts).image.bitmap();
        ASSERT_FALSE(img.isNull());
        ASSERT_EQ(img.size(), QSize(360, 480)) << "every part on the canvas, none cut off";
        for (int y = 0; y < img.height(); y += 7)
            for (int x = 0; x < img.width(); ++x)
                ASSERT_NE(qRed(img.pixel(x, y)), 255) << x << "," << y;
        for (int r : {0, 101, 479}) {
            if (wideFirst) {
                // The narrow part sits at column 200; the wide part's columns past its end stay.
                for (int c = 0; c < 250; ++c)
                    ASSERT_EQ(img.pixel(c, r), rgbOf(a, r, c)) << r << "," << c;
                for (int c = 300; c < 360; ++c)
                    ASSERT_EQ(img.pixel(c, r), rgbOf(a, r, c)) << "not painted black: " << r << "," << c;
                EXPECT_EQ(qRed(img.pixel(280, r)), mix(a.channel(r, 280, 0), 90, 80));
            } else {
                // The wide part starts 60 columns left of the narrow one and is drawn over it;
                // the strip fades from the narrow part into it.
                for (int c = 0; c < 60; ++c)
                    ASSERT_EQ(img.pixel(c, r), rgbOf(a, r, c)) << r << "," << c;
                EXPECT_EQ(qRed(img.pixel(60, r)), mix(90, a.channel(r, 60, 0), 60)) << "the narrow part's first column";
                EXPECT_EQ(qRed(img.pixel(80, r)), mix(90, a.channel(r, 80, 0), 80));
                for (int c = 111; c < 360; ++c)
                    ASSERT_EQ(img.pixel(c, r), rgbOf(a, r, c)) << r << "," << c;
            }
        }
    }
    // Two neighbours 50 wide: the first sits at 200, the second at 90. Their strip (at 90) has
    // columns 50..109 that neither reaches; the wide part below stays there.
    NarrowPart n1(50), n2(50);
    const QImage three = assemble({wide.get(), &n1.header, &n2.header}).image.bitmap();
    ASSERT_EQ(three.size(), QSize(360, 480));
    for (int r : {0, 240, 479}) {
        for (int c = 90; c < 140; ++c)
            ASSERT_EQ(three.pixel(c, r), grey) << r << "," << c;
        for (int c = 140; c < 200; ++c)
            ASSERT_EQ(three.pixel(c, r), rgbOf(a, r, c)) << r << "," << c;
        for (int c = 200; c < 250; ++c)
            ASSERT_EQ(three.pixel(c, r), grey) << r << "," << c;
        for (int c = 250; c < 360; ++c)
            ASSERT_EQ(three.pixel(c, r), rgbOf(a, r, c)) << r << "," << c;
    }
}

TEST(PanoramaFromParts, NoPartsOrUnusablePartsGiveNoImage)
{
    EXPECT_TRUE(PanoramaFromParts({}).isNull());
    IplImageHolder grey(cvCreateImage(cvSize(360, 480), IPL_DEPTH_8U, 1));
    EXPECT_TRUE(PanoramaFromParts({grey.get()}).isNull());
}

// ---------------------------------------------------------------- sequence splitter

struct SplitCase {
    const char* name;
    std::vector<double> neighbours; // confidence of (i, i + 1); n = size + 1
    std::vector<std::vector<int>> runs;
};

TEST(SplitComponent, SplitsWhereANeighbourPairIsBelowTheThreshold)
{
    const double atThreshold = static_cast<double>(0.8f);
    const double justBelow = std::nextafter(atThreshold, 0.0);
    const SplitCase cases[] = {
        {"one frame", {}, {{0}}},
        {"equal to the threshold keeps the run", {atThreshold, atThreshold}, {{0, 1, 2}}},
        {"just below splits", {justBelow}, {{0}, {1}}},
        {"the double 0.8 is below the widened float threshold", {0.8}, {{0}, {1}}},
        {"a break in the middle", {1.0, 0.1, 2.5}, {{0, 1}, {2, 3}}},
        {"nothing matches", {0.0, 0.0}, {{0}, {1}, {2}}},
        {"not a number splits", {std::numeric_limits<double>::quiet_NaN()}, {{0}, {1}}},
    };
    for (const auto& c : cases) {
        const size_t n = c.neighbours.size() + 1;
        std::vector<cv::detail::ImageFeatures> features(n);
        // Every other pair matches perfectly, and (i + 1, i) says the opposite of (i, i + 1):
        // only (i, i + 1) may count.
        std::vector<cv::detail::MatchesInfo> pairwise(n * n);
        for (auto& m : pairwise)
            m.confidence = 3.0;
        for (size_t i = 0; i + 1 < n; ++i) {
            pairwise[i * n + i + 1].confidence = c.neighbours[i];
            pairwise[(i + 1) * n + i].confidence = c.neighbours[i] >= atThreshold ? 0.0 : 3.0;
        }
        EXPECT_EQ(cv::detail::splitComponent(features, pairwise, 0.8f), c.runs) << c.name;
    }
}

TEST(SplitComponent, NoFramesNoRunsAndAShortTableCountsAsUnmatched)
{
    EXPECT_TRUE(cv::detail::splitComponent({}, {}, 0.8f).empty());
    std::vector<cv::detail::ImageFeatures> three(3);
    std::vector<cv::detail::MatchesInfo> twoByTwo(4);
    twoByTwo[1].confidence = 1.0; // would be pair (0, 1) of a 2 x 2 table, is (0, 1) of 3 x 3 too
    const std::vector<std::vector<int>> expected = {{0, 1}, {2}};
    EXPECT_EQ(cv::detail::splitComponent(three, twoByTwo, 0.8f), expected);
}

} // namespace
