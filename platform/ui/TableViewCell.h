#pragma once
// Table cells. A cell is made 320 x 44 and placed by its table. Styles:
//   Default  - image on the left, then the text label (bold 20); no detail label.
//   Value1   - text label on the left (bold 17), detail label on the right (17, blue-gray).
//   Value2   - a small blue label right-aligned in a 67-point column, then the detail (bold 15).
//   Subtitle - text label (bold 18) above the detail label (14, gray).
// The labels and the image view live in contentView(); add your own subviews there. The
// accessory (a mark or any view, e.g. a live switch) sits on the right, centred vertically.
// In the Default and Value1 styles a text too wide for its room is drawn smaller (down to 12
// points) before it is cut; a Value1 cell shares the room between its title and its detail.
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace ui {

class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };

class TableViewCell : public View {
    Q_OBJECT
public:
    TableViewCell(TableViewCellStyle style, const QString& reuseIdentifier, QWidget* parent = nullptr);
    ~TableViewCell() override;

    TableViewCellStyle style() const { return m_style; }
    QString reuseIdentifier() const { return m_reuseIdentifier; }

    Label* textLabel() const { return m_textLabel; }
    Label* detailTextLabel() const { return m_detailTextLabel; } // null for Default
    ImageView* imageView() const { return m_imageView; }
    View* contentView() const { return m_contentView; }

    TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType t);
    // Any view; the cell takes it (the previous one is deleted unless it is also the editing one).
    QWidget* accessoryView() const { return m_accessoryView; }
    void setAccessoryView(QWidget* v);
    QWidget* editingAccessoryView() const { return m_editingAccessoryView; }
    void setEditingAccessoryView(QWidget* v);
    TableViewCellAccessoryType editingAccessoryType() const { return m_editingAccessoryType; }
    void setEditingAccessoryType(TableViewCellAccessoryType t);

    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle s);
    // Drawn behind the content; the selected one replaces it while selected or highlighted.
    QWidget* backgroundView() const { return m_backgroundView; }
    void setBackgroundView(QWidget* v);
    QWidget* selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(QWidget* v);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);

    // Places the content view, the accessory, the image and the labels; extend it in subclasses.
    virtual void layoutSubviews();
    void setNeedsLayout() { layoutSubviews(); }
    // Called by the table before it hands the cell out again from dequeueReusableCellWithIdentifier.
    virtual void prepareForReuse();

    // Set by the table: how the cell draws its separator or, in a grouped table, its part of the
    // rounded section group.
    enum class GroupPosition { None, Single, Top, Middle, Bottom };
    void setGroupPosition(GroupPosition p);
    GroupPosition groupPosition() const { return m_groupPosition; }
    void setSeparator(TableViewCellSeparatorStyle style, const QColor& color);
    TableView* tableView() const;

signals:
    // The detail-disclosure button of the accessory was pressed.
    void accessoryButtonTapped();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void applyHighlight();
    // The space the accessory takes on the right (0 without one).
    QRectF accessoryRect() const;

private:
    QWidget* currentAccessoryView() const;
    TableViewCellAccessoryType currentAccessoryType() const;
    void paintAccessoryMark(QPainter& p, TableViewCellAccessoryType type, const QRectF& r);

    TableViewCellStyle m_style;
    QString m_reuseIdentifier;
    View* m_contentView = nullptr;
    Label* m_textLabel = nullptr;
    Label* m_detailTextLabel = nullptr;
    ImageView* m_imageView = nullptr;
    class DisclosureButton* m_disclosureButton = nullptr;
    TableViewCellAccessoryType m_accessoryType = TableViewCellAccessoryType::None;
    TableViewCellAccessoryType m_editingAccessoryType = TableViewCellAccessoryType::None;
    QPointer<QWidget> m_accessoryView, m_editingAccessoryView, m_backgroundView, m_selectedBackgroundView;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Blue;
    bool m_selected = false, m_highlighted = false, m_editing = false;
    GroupPosition m_groupPosition = GroupPosition::None;
    TableViewCellSeparatorStyle m_separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    QColor m_separatorColor{224, 224, 224};
};

} // namespace ui
