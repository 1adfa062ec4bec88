#pragma once
// A label: one or more lines of text painted by the view itself (no QLabel), with a font, colour,
// alignment, an optional shadow drawn under the text, shrinking to fit the width and wrapping.
// Labels take no touches (user interaction off), as on the phone platform.
#include "ui/View.h"

#include <QFont>

namespace ui {

// The platform's system fonts: the default family, pixel size = points.
QFont systemFont(double points);
QFont boldSystemFont(double points);

enum class LineBreakMode { WordWrap, CharacterWrap, Clip, HeadTruncation, TailTruncation, MiddleTruncation };

class Label : public View {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
    explicit Label(const QRectF& frame, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& t);
    QFont font() const { return m_font; }
    void setFont(const QFont& f);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& c);
    QColor highlightedTextColor() const { return m_highlightedTextColor; } // invalid = none
    void setHighlightedTextColor(const QColor& c);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h);
    bool isEnabled() const { return m_enabled; } // a disabled label draws its text gray
    void setEnabled(bool e);
    Qt::Alignment textAlignment() const { return m_alignment; } // default left | vcenter
    void setTextAlignment(Qt::Alignment a);
    QColor shadowColor() const { return m_shadowColor; } // invalid or transparent = no shadow
    void setShadowColor(const QColor& c);
    QSizeF shadowOffset() const { return m_shadowOffset; } // default (0, -1), drawn only with a colour
    void setShadowOffset(const QSizeF& o);
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool a);
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double pt);
    int numberOfLines() const { return m_lines; } // 1 default; 0 = as many as the text needs
    void setNumberOfLines(int n);
    LineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(LineBreakMode m);

    // The size that shows the whole text within `size` (width bounds wrapping lines).
    QSizeF sizeThatFits(const QSizeF& size) const;
    void sizeToFit();
    // The font actually drawn: the font, shrunk when adjustsFontSizeToFitWidth needs it.
    QFont effectiveFont() const;
    // The lines drawn in the label's bounds now, each as shown (a cut line with its ellipsis).
    QStringList visibleLines() const;

signals:
    // The text or the font changed (what moves a label laid out by its owner).
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_textColor = Qt::black;
    QColor m_highlightedTextColor;
    QColor m_shadowColor;
    QSizeF m_shadowOffset{0, -1};
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_highlighted = false;
    bool m_enabled = true;
    bool m_adjusts = false;
    double m_minimumFontSize = 0;
    int m_lines = 1;
    LineBreakMode m_lineBreak = LineBreakMode::TailTruncation;
};

} // namespace ui
