/*
 * Builds a form from sections of row settings and serves them to a table as reusable cells.
 * Sections come in through addSection; the table then asks for counts, titles and cells, and each
 * cell is filled from its row's settings or from a value kept in m_values. A cell that moves to
 * another row stores its old value there first, so formValuesForSection can combine live cells
 * with kept values. validateForm runs a hook that may go on to saveForm, while cancel has its own
 * path; saveForm and cancel both pass through close.
 */
#include "PLVFormController.h"

#include "PLV.h"
#include "PLVFormFieldCell.h"
#include "ui/Application.h"
#include "ui/Window.h"
#include "ui/Label.h"

#include <QFontMetricsF>

PLVFormController::PLVFormController(ui::TableViewStyle style, const QString& title,
                                     const QString& rightButtonTitle, QObject* parent)
    : ui::ViewController(parent), m_style(style), m_rightButtonTitle(rightButtonTitle)
{
    setTitle(title);
}

PLVFormController::~PLVFormController() = default;

// The label column takes its width from the first section alone, from its widest text or password
// label; switch labels and later sections do not change it. With labels 60 and 85 wide the column
// is 85.
void PLVFormController::addSection(const QList<PLVFormFieldSettings>& rows, const QString& header,
                                   const QString& footer)
{
    // Read before the push, because afterwards the list is never empty.
    const bool first = m_sections.empty();
    m_sections.push_back({rows, header, footer});
    if (first) {
        const QFontMetricsF metrics(ui::boldSystemFont(17));
        double widest = 0;
        for (const PLVFormFieldSettings& r : rows)
            if (r.type() == PLVFieldText || r.type() == PLVFieldPassword)
                widest = std::max(widest, r.label().isEmpty() ? 0.0 : metrics.horizontalAdvance(r.label()));
        m_labelWidth = widest;
    }
    if (m_table)
        m_table->reloadData();
}

void PLVFormController::loadView()
{
    auto* root = new ui::View(ui::Screen::bounds());
    root->setBackgroundColor(QColor(197, 204, 212));
    setView(root);

    // The bar: title in the middle, Cancel on the left, the confirming button on the right, in the
    // framework's configured bar style.
    const bool black = PLV::barStyle() != 0;
    auto* bar = new ui::View(QRectF(0, 0, 320, kBarHeight));
    bar->setBackgroundColor(black ? QColor(20, 20, 20) : QColor(109, 132, 162));
    root->addSubview(bar);
    m_titleLabel = new ui::Label(QRectF(80, 0, 160, kBarHeight));
    m_titleLabel->setFont(ui::boldSystemFont(20));
    m_titleLabel->setTextColor(Qt::white);
    m_titleLabel->setTextAlignment(Qt::AlignCenter);
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_titleLabel->setText(title());
    bar->addSubview(m_titleLabel);

    auto makeButton = [bar](const QString& text, const QRectF& frame, const QColor& tint) {
        auto* b = new ui::Button(frame);
        b->setTitle(text);
        b->setTitleColor(Qt::white);
        b->setTitleColor(QColor(220, 220, 220), ui::ControlState::Highlighted);
        b->titleLabel()->setFont(ui::boldSystemFont(12));
        b->setBackgroundColor(tint);
        b->layer()->setCornerRadius(5);
        bar->addSubview(b);
        return b;
    };
    const QColor plain = black ? QColor(60, 60, 60) : QColor(80, 103, 135);
    const QColor done = black ? QColor(60, 60, 60) : QColor(40, 100, 210);
    m_left = makeButton(PLVLocalizedString(QStringLiteral("Cancel")), QRectF(5, 7, 60, 30), plain);
    m_right = makeButton(m_rightButtonTitle, QRectF(320 - 5 - 90, 7, 90, 30), done);
    m_left->addTarget(this, [this] { cancel(); }, ui::ControlEvent::TouchUpInside);
    m_right->addTarget(this, [this] { validateForm(); }, ui::ControlEvent::TouchUpInside);

    m_table = new ui::TableView(QRectF(0, kBarHeight, 320, 480 - kBarHeight), m_style);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    root->addSubview(m_table);
}

// The view is asked for first so that loadView has run; until then m_table is null. The other part
// accessors below do the same.
ui::TableView* PLVFormController::tableView()
{
    view();
    return m_table;
}

ui::Button* PLVFormController::leftButton()
{
    view();
    return m_left;
}

ui::Button* PLVFormController::rightButton()
{
    view();
    return m_right;
}

ui::Label* PLVFormController::titleLabel()
{
    view();
    return m_titleLabel;
}

int PLVFormController::tableViewNumberOfRowsInSection(ui::TableView*, int section)
{
    return section >= 0 && section < int(m_sections.size()) ? int(m_sections[size_t(section)].rows.size()) : 0;
}

QString PLVFormController::tableViewTitleForHeaderInSection(ui::TableView*, int section)
{
    return section >= 0 && section < int(m_sections.size()) ? m_sections[size_t(section)].header : QString();
}

QString PLVFormController::tableViewTitleForFooterInSection(ui::TableView*, int section)
{
    return section >= 0 && section < int(m_sections.size()) ? m_sections[size_t(section)].footer : QString();
}

// A path outside the sections or rows gives default settings: a text row with an empty label and
// key.
PLVFormFieldSettings PLVFormController::rowSettingsForIndexPath(const ui::IndexPath& path) const
{
    if (path.section < 0 || path.section >= int(m_sections.size()))
        return {};
    const auto& rows = m_sections[size_t(path.section)].rows;
    return path.row >= 0 && path.row < rows.size() ? rows.at(path.row) : PLVFormFieldSettings();
}

PLVFormFieldCell* PLVFormController::makeCell(const QString& identifier)
{
    return new PLVCustomFormFieldCell(ui::TableViewCellStyle::Default, identifier);
}

// Fills a cell in a fixed order: rescue the old row's value, then set the settings, the label
// width and the value. setSettings must come before setValue, since the cell decides by its type
// which control takes the value.
ui::TableViewCell* PLVFormController::tableViewCellForRowAtIndexPath(ui::TableView* table, const ui::IndexPath& path)
{
    const QString identifier = QStringLiteral("Cell");
    auto* cell = qobject_cast<PLVFormFieldCell*>(table->dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = makeCell(identifier);
        cell->setForm(this);
    } else if (cell->hasSettings() && !cell->settings().key().isEmpty()) {
        // The cell leaves an earlier row: keep what was typed there.
        const QString earlier = cell->getValue();
        // Null means the cell had no text field to read, so a value kept earlier stays; an empty
        // but non-null text does replace it.
        if (!earlier.isNull())
            m_values.insert(cell->settings().key(), earlier);
    }
    const PLVFormFieldSettings settings = rowSettingsForIndexPath(path);
    cell->setSettings(settings);
    cell->setLabelWidth(m_labelWidth);
    cell->textLabel()->setText(settings.label());
    const QVariant kept = m_values.value(settings.key());
    // A kept value wins over the start value even when it is an empty string, so a field the user
    // cleared does not fill up again on reuse.
    cell->setValue(kept.isValid() ? kept.toString() : settings.start());
    // Needed again, because setSettings laid the cell out with the label width it had before.
    cell->layoutSubviews();
    return cell;
}

QVariantMap PLVFormController::formValues() { return formValuesForSection(0); }

QVariantMap PLVFormController::formValuesForSection(int section)
{
    QVariantMap out;
    if (section < 0 || section >= int(m_sections.size()))
        return out;
    const auto& rows = m_sections[size_t(section)].rows;
    for (int row = 0; row < rows.size(); ++row) {
        const QString key = rows.at(row).key();
        QString value;
        if (m_table) {
            auto* cell = qobject_cast<PLVFormFieldCell*>(m_table->cellForRowAtIndexPath({section, row}));
            // The key check leaves out a cell that still carries another row's settings.
            if (cell && cell->hasSettings() && cell->settings().key() == key)
                value = cell->getValue();
        }
        if (value.isNull() && m_values.contains(key))
            value = m_values.value(key).toString();
        if (!value.isNull())
            out.insert(key, value);
    }
    return out;
}

void PLVFormController::validateForm()
{
    // The keyboard goes first, so the field is asked to end editing before the hook reads the
    // values.
    if (m_activeField)
        m_activeField->resignFirstResponder();
    if (delegateAlive() && m_validateSelector) {
        // Runs a copy, so the callable stays alive if the hook replaces the selector or destroys
        // the form while running.
        Selector hook = m_validateSelector;
        hook(this);
    }
}

void PLVFormController::saveForm()
{
    QPointer<PLVFormController> self(this);
    if (delegateAlive() && m_saveSelector) {
        Selector hook = m_saveSelector;
        hook(this);
    }
    // The save hook may have destroyed the form, and close would then use a dead object.
    if (self)
        close();
}

void PLVFormController::close()
{
    if (m_activeField)
        m_activeField->resignFirstResponder();
    PLV::currentHelper()->hideCurrentViewControllerAnimated(true);
}

// The form closes before the hook runs, the reverse of saveForm, and the hook is skipped if
// closing destroyed the form.
void PLVFormController::cancel()
{
    QPointer<PLVFormController> self(this);
    close();
    if (self && delegateAlive() && m_cancelSelector) {
        Selector hook = m_cancelSelector;
        hook(this);
    }
}

void PLVFormController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    // Selecting the first row lets its cell take the keyboard through setSelected; an empty first
    // section has no row to select.
    if (m_autoSelect && m_table && !m_sections.empty() && !m_sections.front().rows.isEmpty())
        m_table->selectRowAtIndexPath({0, 0}, false, ui::TableViewScrollPosition::None);
}

void PLVFormController::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    // m_activeField is not cleared when editing ends, so it may point to a field that has already
    // given up the keyboard.
    if (m_activeField && m_activeField->isFirstResponder())
        m_activeField->resignFirstResponder();
    PLV::currentHelper()->viewWasDismissed(this);
}

bool PLVFormController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const
{
    return o == ui::Application::shared()->statusBarOrientation();
}

bool PLVFormController::textFieldShouldReturn(ui::TextField*)
{
    validateForm();
    return true;
}

// Remembered so that validateForm, close and viewDidDisappear can take the keyboard away; the
// QPointer turns null if the field is destroyed.
void PLVFormController::textFieldDidBeginEditing(ui::TextField* field) { m_activeField = field; }
