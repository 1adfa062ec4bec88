/*
 * Passes text and pictures to and from the application's clipboard through one shared object that
 * keeps no copy itself.
 */
#include "ui/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ui {

Pasteboard& Pasteboard::general()
{
    static Pasteboard board;
    return board;
}

void Pasteboard::setString(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QString Pasteboard::string() const { return QGuiApplication::clipboard()->text(); }

void Pasteboard::setImage(const fnd::Image& image) { QGuiApplication::clipboard()->setImage(image.upright()); }

fnd::Image Pasteboard::image() const
{
    const QImage picture = QGuiApplication::clipboard()->image();
    // A clipboard without a picture gives a null QImage, answered as a default Image.
    return picture.isNull() ? fnd::Image() : fnd::Image(picture);
}

bool Pasteboard::hasImage() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Asks about the format only, without fetching the picture.
    return data && data->hasImage();
}

} // namespace ui
