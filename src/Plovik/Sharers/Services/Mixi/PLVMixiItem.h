#pragma once
// The share item made for the mixi sharer: a picture and a comment, the comment being the item's
// title ("Image" when it is missing or empty).
#include "PLVItem.h"

class PLVMixiItem : public PLVItem {
public:
    PLVMixiItem() = default;
    using PLVItem::image;
    // An image item with the picture and the comment.
    static PLVMixiItem image(const fnd::Image& image, const QString& comment);

    QString comment() const { return title(); }
    void setComment(const QString& comment);
};
