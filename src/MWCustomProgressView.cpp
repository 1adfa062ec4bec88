/*
 * Builds a progress bar from two images, a background and a fill above it. Both constructors go
 * through loadData(), and setProgress() then changes only the fill's width.
 */
#include "MWCustomProgressView.h"

#include "getUIImageByName.h"

#include <algorithm>
#include <cmath>

MWCustomProgressView::MWCustomProgressView(QWidget* parent) : ui::View(parent)
{
    loadData();
}

MWCustomProgressView::MWCustomProgressView(const QRectF& frame, QWidget* parent) : ui::View(parent)
{
    Q_UNUSED(frame);
    setFrame(QRectF(0, 0, 237, 18));
    loadData();
}

void MWCustomProgressView::loadData()
{
    setBackgroundColor(Qt::transparent);
    const fnd::Image bg = getUIImageByName(QStringLiteral("jdt_bg"));
    m_backgroundImageView = new ui::ImageView(bg, this);
    m_backgroundImageView->setFrame(QRectF(QPointF(0, 0), bg.size()));

    m_progressImageView = new ui::ImageView(QRectF(kFillX, kFillY, 0, kFillHeight), this);
    m_progressImageView->setImage(getUIImageByName(QStringLiteral("juts")));
    m_progressImageView->setContentMode(ui::ContentMode::ScaleToFill);
    m_progressImageView->setStretchCaps(4, 0);
    m_progressImageView->raise();
}

void MWCustomProgressView::setProgress(float p)
{
    if (!m_progressImageView)
        return;
    // NaN is replaced first because std::clamp would hand it through unchanged.
    p = std::clamp(std::isnan(p) ? 0.0f : p, 0.0f, 1.0f);
    QRectF f = m_progressImageView->frame();
    // Rounded down to whole points: 0.5 gives 113 of the 227, and only 1 gives the full width.
    f.setWidth(std::floor(p * float(kFillMaxWidth)));
    m_progressImageView->setFrame(f);
}
