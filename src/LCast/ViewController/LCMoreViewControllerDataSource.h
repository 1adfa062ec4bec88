#pragma once
// What the more-apps screen asks of its host: its artwork (required) and optional style hooks.
// An optional hook answers false when the data source does not implement it.
#include "foundation/Image.h"

namespace ui {
class Button;
class Label;
}

class LCMoreViewControllerDataSource {
public:
    virtual ~LCMoreViewControllerDataSource() = default;
    virtual fnd::Image mainBGImage() = 0;
    virtual fnd::Image topbarImage() = 0;
    virtual fnd::Image closeButtonImage() = 0;
    virtual fnd::Image cellImage1() = 0;
    virtual fnd::Image cellImage2() = 0;
    virtual fnd::Image getButtonImage() = 0;

    // Optional: each answers whether it was handled.
    virtual bool setBackButtonStyle(ui::Button*) { return false; }
    virtual bool setTitleLabelStyle(ui::Label*) { return false; }
    virtual bool setCellTitleLabelStyle(ui::Label*) { return false; }
    virtual bool setCellFreeButtonStyle(ui::Button*) { return false; }
};
