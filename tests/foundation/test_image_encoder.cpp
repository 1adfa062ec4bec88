// Encodings off the main thread: the bytes the image's own encoders make, handed over from the event
// loop, one encoding for services asking for the same one, and nothing for a receiver that has gone.
#include "foundation/ImageEncoder.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

constexpr int kHang = 60000; // bounds a hang only

fnd::Image picture(QColor sky = QColor(40, 110, 190))
{
    QImage img(1600, 240, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), sky);
    p.fillRect(QRect(0, 160, 1600, 80), QColor(60, 150, 70));
    return fnd::Image(img);
}

struct Received {
    QList<QByteArray> bytes;
    bool wait(int count) const
    {
        return QTest::qWaitFor([&] { return bytes.size() >= count; }, kHang);
    }
};

class ImageEncoder : public ::testing::Test {
protected:
    void SetUp() override { fnd::forgetImageEncodings(); }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        fnd::forgetImageEncodings();
    }
    QObject receiver;
    Received received;
    std::function<void(const QByteArray&)> keep()
    {
        return [this](const QByteArray& b) { received.bytes << b; };
    }
};

TEST_F(ImageEncoder, TheImagesOwnBytesFromTheEventLoopEachEncodingMadeOnce)
{
    const fnd::Image image = picture();
    const quint64 before = fnd::Image::jpegEncodingCount();
    fnd::encodeImage(image, fnd::ImageEncoding::jpeg(0.5), &receiver, keep());
    fnd::encodeImage(image, fnd::ImageEncoding::png(), &receiver, keep());
    // A copy of the image (another sharer's item) asking again, while the first may still run.
    const fnd::Image copy = image;
    fnd::encodeImage(copy, fnd::ImageEncoding::jpeg(0.5), &receiver, keep());
    EXPECT_TRUE(received.bytes.isEmpty()) << "delivered from the event loop, never from within the call";
    ASSERT_TRUE(received.wait(3));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(fnd::Image::jpegEncodingCount() - before, 1u);

    const QByteArray jpeg = image.jpegData(0.5);
    EXPECT_FALSE(jpeg.isEmpty());
    EXPECT_EQ(received.bytes.count(jpeg), 2);
    EXPECT_EQ(received.bytes.count(image.pngData()), 1);

    // Another quality, an orientation or changed pixels are encodings of their own.
    fnd::Image changed = copy;
    QImage pixels = changed.bitmap();
    pixels.setPixel(0, 0, qRgb(255, 0, 0));
    changed = fnd::Image(pixels);
    const fnd::Image turned(image.bitmap(), fnd::Image::Right);
    fnd::encodeImage(image, fnd::ImageEncoding::jpeg(0.4), &receiver, keep());
    fnd::encodeImage(turned, fnd::ImageEncoding::jpeg(0.5), &receiver, keep());
    fnd::encodeImage(changed, fnd::ImageEncoding::jpeg(0.5), &receiver, keep());
    ASSERT_TRUE(received.wait(6));
    // Encodings running side by side finish in any order.
    const QList<QByteArray> later = received.bytes.mid(3);
    for (const QByteArray& expected : {image.jpegData(0.4), turned.jpegData(0.5), changed.jpegData(0.5)})
        EXPECT_EQ(later.count(expected), 1);
}

TEST_F(ImageEncoder, AReceiverDestroyedBeforeTheBytesAreHandedOverGetsNothing)
{
    const fnd::Image image = picture(QColor(200, 80, 30));
    bool called = false;
    auto* gone = new QObject;
    fnd::encodeImage(image, fnd::ImageEncoding::png(), gone, [&called](const QByteArray&) { called = true; });
    // Finished on its worker: the hand-over is queued, then its receiver goes.
    QThreadPool::globalInstance()->waitForDone();
    delete gone;
    // A later receiver of the same encoding still gets it, after the one that went would have.
    fnd::encodeImage(image, fnd::ImageEncoding::png(), &receiver, keep());
    ASSERT_TRUE(received.wait(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_EQ(received.bytes, QList<QByteArray>{image.pngData()});
}

} // namespace
