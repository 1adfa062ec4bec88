/*
 * Stores the comment as the item's title through setComment(), so image() returns an item with a
 * non-empty title.
 */
#include "PLVMixiItem.h"

PLVMixiItem PLVMixiItem::image(const fnd::Image& picture, const QString& comment)
{
    PLVMixiItem item;
    item.setShareType(PLVItemShareTypeImage);
    item.setImage(picture);
    item.setComment(comment);
    return item;
}

void PLVMixiItem::setComment(const QString& comment)
{
    setTitle(comment.isEmpty() ? QStringLiteral("Image") : comment);
}
