#pragma once
// An image-based horizontal progress bar, 237 x 18 points: the background "jdt_bg" and a fill
// "juts" (stretched with a 4-point left cap) that starts at (5, 5), is 9 points high and at most
// 227 points wide.
#include "ui/ImageView.h"
#include "ui/View.h"

#include <QPointer>

class MWCustomProgressView : public ui::View {
    Q_OBJECT
public:
    // From an interface file: keeps the frame it is given there.
    explicit MWCustomProgressView(QWidget* parent = nullptr);
    // In code: the frame asked for is ignored; the bar is (0, 0, 237, 18).
    explicit MWCustomProgressView(const QRectF& frame, QWidget* parent = nullptr);

    ui::ImageView* progressImageView() const { return m_progressImageView; }
    void setProgressImageView(ui::ImageView* v) { m_progressImageView = v; }
    ui::ImageView* backgroundImageView() const { return m_backgroundImageView; }

    // A fraction from 0 to 1 (values outside are taken as the nearest end).
    void setProgress(float p);

    static constexpr double kFillX = 5, kFillY = 5, kFillHeight = 9, kFillMaxWidth = 227;

private:
    void loadData();
    QPointer<ui::ImageView> m_progressImageView;
    QPointer<ui::ImageView> m_backgroundImageView;
};
