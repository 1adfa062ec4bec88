#pragma once
// The "Copy" action: a URL item's address goes on the general pasteboard as text, any other
// item's picture as an image; the progress overlay ends with "Copied!". Needs neither a login nor
// a connection, and cannot be switched off.
//
// An item without a picture (a text item, or an image whose file cannot be read) copies nothing:
// the share ends failed, not with "Copied!".
#include "PLVSharer.h"

class PLVCopy : public PLVSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVCopy)
public:
    explicit PLVCopy(QObject* parent = nullptr) : PLVSharer(parent) {}
    bool send() override;
};
