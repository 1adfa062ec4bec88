// svg2png: renders one SVG file into a PNG with a transparent background.
//
//   svg2png <in.svg> <out.png> [width height]
//
// Without a size the picture is rendered at the SVG's own size (its width and height, else its
// viewBox). Any warning of the SVG reader (an unsupported element, a broken reference) fails the run,
// so artwork that would come out wrong stops the build instead of shipping.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>

namespace {

bool g_warned = false;

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    std::fprintf(stderr, "svg2png: %s\n", qPrintable(msg));
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warned = true;
}

int fail(const QString& what)
{
    std::fprintf(stderr, "svg2png: %s\n", qPrintable(what));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5)
        return fail(QStringLiteral("usage: svg2png <in.svg> <out.png> [width height]"));
    qInstallMessageHandler(messageHandler);

    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    QSvgRenderer renderer(in);
    if (!renderer.isValid() || g_warned)
        return fail(QStringLiteral("cannot read %1").arg(in));

    QSize size = renderer.defaultSize();
    if (argc == 5) {
        bool okW = false, okH = false;
        size = QSize(QString::fromLocal8Bit(argv[3]).toInt(&okW), QString::fromLocal8Bit(argv[4]).toInt(&okH));
        if (!okW || !okH)
            return fail(QStringLiteral("width and height must be whole numbers"));
    }
    if (size.width() <= 0 || size.height() <= 0 || size.width() > 8192 || size.height() > 8192)
        return fail(QStringLiteral("bad size %1 x %2 for %3").arg(size.width()).arg(size.height()).arg(in));

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    if (g_warned)
        return fail(QStringLiteral("%1 uses something the renderer does not draw").arg(in));

    if (!QDir().mkpath(QFileInfo(out).absolutePath()))
        return fail(QStringLiteral("cannot make the folder of %1").arg(out));
    // Written beside the target and renamed, so an interrupted build never leaves half a PNG.
    const QString tmp = out + QStringLiteral(".part");
    if (!image.save(tmp, "PNG"))
        return fail(QStringLiteral("cannot write %1").arg(out));
    QFile::remove(out);
    if (!QFile::rename(tmp, out))
        return fail(QStringLiteral("cannot write %1").arg(out));
    return 0;
}
