#pragma once
// The sharing framework's one form screen: sections of labelled text, password and switch rows
// (PLVFormFieldSettings), under a bar with "Cancel" on the left and a Done-style button on the
// right. The form does not know what its values mean: the right button (and the Return key in any
// field) gives up the keyboard and runs the delegate's validate hook, which, when satisfied, calls
// saveForm; saveForm runs the save hook and closes the form through the helper (PLV).
//
// Contract:
// - Main thread only. Shown through PLV (a login form) or pushed as a sharer's first screen (a share
//   form); its viewDidDisappear tells the helper viewWasDismissed.
// - The delegate is referred to, not owned (a QObject; its hooks are not run once it is gone). The
//   hooks are plain functions given with it. Without a delegate, the right button and Return do
//   nothing and saveForm only closes.
// - Cancel closes the form and runs only the cancel hook, when one is set (the sharer uses it to end
//   a share with its cancelled report); no other hook runs.
// - Values: formValues() gives, for each row of section 0 in order, the value of its cell when the
//   cell is in view, else the value kept when its cell was reused; rows with neither are left out,
//   so a start value that was never shown is not part of the result.
#include "PLVFormFieldSettings.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

#include <QPointer>
#include <QVariantMap>
#include <functional>

class PLVFormController : public ui::ViewController,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public ui::TextFieldDelegate {
    Q_OBJECT
public:
    using Selector = std::function<void(PLVFormController*)>;

    PLVFormController(ui::TableViewStyle style, const QString& title, const QString& rightButtonTitle,
                      QObject* parent = nullptr);
    ~PLVFormController() override;

    void addSection(const QList<PLVFormFieldSettings>& rows, const QString& header = QString(),
                    const QString& footer = QString());

    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* d) { m_delegate = d; m_hasDelegate = d != nullptr; }
    void setValidateSelector(Selector s) { m_validateSelector = std::move(s); }
    void setSaveSelector(Selector s) { m_saveSelector = std::move(s); }
    void setCancelSelector(Selector s) { m_cancelSelector = std::move(s); }
    bool autoSelect() const { return m_autoSelect; }
    void setAutoSelect(bool a) { m_autoSelect = a; }
    double labelWidth() const { return m_labelWidth; }
    ui::TextField* activeField() const { return m_activeField; }

    void validateForm();
    void saveForm();
    void close();
    void cancel();

    QVariantMap formValues();
    QVariantMap formValuesForSection(int section);
    PLVFormFieldSettings rowSettingsForIndexPath(const ui::IndexPath& path) const;
    int sectionCount() const { return int(m_sections.size()); }
    QList<PLVFormFieldSettings> rowsOfSection(int section) const
    {
        return section >= 0 && section < int(m_sections.size()) ? m_sections[size_t(section)].rows
                                                                 : QList<PLVFormFieldSettings>();
    }
    QString rightButtonTitle() const { return m_rightButtonTitle; }

    // The screen's parts (tests).
    ui::TableView* tableView();
    ui::Button* leftButton();
    ui::Button* rightButton();
    ui::Label* titleLabel();

    // Table data.
    int numberOfSectionsInTableView(ui::TableView*) override { return int(m_sections.size()); }
    int tableViewNumberOfRowsInSection(ui::TableView*, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView* table, const ui::IndexPath& path) override;
    QString tableViewTitleForHeaderInSection(ui::TableView*, int section) override;
    QString tableViewTitleForFooterInSection(ui::TableView*, int section) override;

    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const override;

    // Text fields.
    bool textFieldShouldReturn(ui::TextField* field) override;
    void textFieldDidBeginEditing(ui::TextField* field) override;

    static constexpr double kBarHeight = 44;

protected:
    void loadView() override;
    // The cell of a row (PLVCustomFormFieldCell unless a subclass makes another).
    virtual class PLVFormFieldCell* makeCell(const QString& identifier);

private:
    struct Section {
        QList<PLVFormFieldSettings> rows;
        QString header, footer;
    };
    bool delegateAlive() const { return m_hasDelegate && m_delegate; }

    QPointer<QObject> m_delegate;
    bool m_hasDelegate = false;
    Selector m_validateSelector, m_saveSelector, m_cancelSelector;
    std::vector<Section> m_sections;
    QVariantMap m_values;
    double m_labelWidth = 0;
    QPointer<ui::TextField> m_activeField;
    bool m_autoSelect = false;
    ui::TableViewStyle m_style;
    QString m_rightButtonTitle;
    QPointer<ui::TableView> m_table;
    QPointer<ui::Button> m_left, m_right;
    QPointer<ui::Label> m_titleLabel;
};

// The class the framework makes, where an application can restyle its forms.
class PLVCustomFormController : public PLVFormController {
    Q_OBJECT
public:
    using PLVFormController::PLVFormController;
};
