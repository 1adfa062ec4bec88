#pragma once
// The general pasteboard: the system clipboard (QClipboard), holding a text or a picture.
#include "foundation/Image.h"

#include <QString>

namespace ui {

class Pasteboard {
public:
    static Pasteboard& general();

    void setString(const QString& text);
    QString string() const;
    // The picture as shown (its orientation applied).
    void setImage(const fnd::Image& image);
    fnd::Image image() const;
    bool hasImage() const;

private:
    Pasteboard() = default;
};

} // namespace ui
