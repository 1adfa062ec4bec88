// The form screen: rows laid out after the label column, typed values, the validate-then-save
// flow, reused cells, switches, cancel and the keyboard.
#include "PLVFormController.h"
#include "PLVFormFieldCell.h"
#include "PlovikFixture.h"
#include "TypingCheck.h"
#include "foundation/NotificationCenter.h"
#include "sensors/MotionController.h"
#include "ui/Application.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace {

// The form only holds this object as its delegate. The work is done by the lambdas in wire(),
// which count their calls here, and accept decides whether a validation goes on to save.
struct FormDelegate : QObject {
    int validations = 0, saves = 0, cancels = 0;
    QVariantMap saved;
    bool accept = true;
};

// GoogleTest builds a new fixture for each test, so the counters start at zero and accept at true.
// The delegate is destroyed after TearDown() has run, so a form that goes during the teardown
// still finds it.
struct Forms : PlovikScreens {
    FormDelegate delegate;

    // The form comes back wired but not shown. The caller passes it to showViewController() or, if
    // it is never shown, deletes it itself.
    PLVFormController* makeLoginForm(bool autoSelect)
    {
        auto* form = new PLVCustomFormController(ui::TableViewStyle::Grouped, "Login", "Login");
        // The last argument is the footer text, which LoginFieldsLineUpAfterTheWiderLabel reads
        // back. The keys "username" and "password" are the ones under which formValues() reports
        // the rows.
        form->addSection({PLVFormFieldSettings::label("Username", "username", PLVFieldText),
                          PLVFormFieldSettings::label("Password", "password", PLVFieldPassword)},
                         QString(), "Your account");
        wire(form);
        form->setAutoSelect(autoSelect);
        return form;
    }
    // The lambdas capture the fixture, so a form must not outlive the test that wired it. Without
    // a delegate the right button runs no validation, as WithoutADelegateTheButtonsOnlyClose
    // shows.
    void wire(PLVFormController* form)
    {
        form->setDelegate(&delegate);
        // The validation has to call saveForm() itself, since the form does not go on alone. With
        // accept false the call is counted and the form stays open with its values.
        form->setValidateSelector([this](PLVFormController* f) {
            ++delegate.validations;
            if (delegate.accept)
                f->saveForm();
        });
        // The values are copied while the form still exists. It closes and is deleted after
        // saving, so tests compare delegate.saved instead of asking the form again.
        form->setSaveSelector([this](PLVFormController* f) {
            ++delegate.saves;
            delegate.saved = f->formValues();
        });
        form->setCancelSelector([this](PLVFormController*) { ++delegate.cancels; });
    }
    // The row comes first here, though the index path takes the section first. The result is null
    // for a row scrolled out of view. Cells are reused, so look the cell up again after scrolling
    // instead of keeping the pointer.
    static PLVFormFieldCell* cell(PLVFormController* f, int row, int section = 0)
    {
        return qobject_cast<PLVFormFieldCell*>(f->tableView()->cellForRowAtIndexPath({section, row}));
    }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }
};

} // namespace

TEST_F(Forms, LoginFieldsLineUpAfterTheWiderLabel)
{
    PLVFormController* form = makeLoginForm(false);
    PLV::currentHelper()->showViewController(form);
    afterTransition();
    const QFontMetricsF bold(ui::boldSystemFont(17));
    // Both rows share one label column, so the wider of the two labels sets it, measured in the
    // same bold 17 point font.
    const double wider = std::max(bold.horizontalAdvance("Username"), bold.horizontalAdvance("Password"));
    EXPECT_DOUBLE_EQ(form->labelWidth(), wider);
    for (int row = 0; row < 2; ++row) {
        ui::TextField* f = cell(form, row)->textField();
        ASSERT_NE(f, nullptr);
        // Frames land on whole points.
        EXPECT_NEAR(f->frame().x(), wider + 24, 0.5) << row;
        EXPECT_DOUBLE_EQ(f->frame().height(), 25);
        // The field starts 24 after the label column and ends 10 before the right edge. With a
        // label 80 wide and a content width of 300 it starts at 104 and is 186 wide, ending at
        // 290. Rounding to whole points touches both the start and the width, hence the larger
        // tolerance.
        const double content = cell(form, row)->contentView()->bounds().width();
        EXPECT_NEAR(f->frame().width(), content - 10 - 24 - wider, 1.0);
    }
    // Compared exactly: the two fields have to line up with each other whatever the rounding did.
    EXPECT_EQ(cell(form, 0)->textField()->frame().x(), cell(form, 1)->textField()->frame().x());
    EXPECT_FALSE(cell(form, 0)->textField()->isSecureTextEntry());
    EXPECT_TRUE(cell(form, 1)->textField()->isSecureTextEntry());
    EXPECT_EQ(form->tableViewTitleForFooterInSection(form->tableView(), 0), "Your account");
    EXPECT_EQ(form->leftButton()->currentTitle(), "Cancel");
    EXPECT_EQ(form->rightButton()->currentTitle(), "Login");
    EXPECT_EQ(ui::TextField::firstResponder(), nullptr) << "no keyboard without autoSelect";
    testsupport::saveArtifact(win->grab().toImage(), "plovik_login_form");
}

TEST_F(Forms, AutoSelectGivesTheFirstFieldTheKeyboard)
{
    int shown = 0, hidden = 0;
    QObject observer;
    // Observed before the form is shown, because the keyboard comes up during the presentation and
    // its notification would be missed later.
    fnd::NotificationCenter::defaultCenter().addObserver(&observer, ui::kKeyboardWillShow, [&](const QVariantMap& info) {
        ++shown;
        // The rectangle starts at 264 and is 216 high, so its lower edge lies at 480.
        EXPECT_EQ(info.value(ui::kKeyboardFrameEndKey).toRectF(), QRectF(0, 264, 320, 216));
    });
    fnd::NotificationCenter::defaultCenter().addObserver(&observer, ui::kKeyboardWillHide, [&](const QVariantMap&) { ++hidden; });

    PLVFormController* form = makeLoginForm(true);
    PLV::currentHelper()->showViewController(form);
    afterTransition();
    ASSERT_NE(cell(form, 0), nullptr);
    EXPECT_EQ(ui::TextField::firstResponder(), cell(form, 0)->textField());
    EXPECT_EQ(form->activeField(), cell(form, 0)->textField());
    EXPECT_EQ(shown, 1);
    // The line edit inside the field takes the click. The focus passes straight from one field to
    // the other, so neither a second show nor a hide may be posted.
    click(cell(form, 1)->textField()->lineEdit());
    EXPECT_EQ(ui::TextField::firstResponder(), cell(form, 1)->textField());
    EXPECT_EQ(shown, 1) << "moving between fields keeps the keyboard up";
    EXPECT_EQ(hidden, 0);
    // The keyboard goes as part of validating, with no field resigning by hand. As accept is still
    // true, this run also saves the form.
    form->validateForm();
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(ui::TextField::firstResponder(), nullptr);
}

TEST_F(Forms, TypedValuesAreValidatedThenSavedAndTheFormCloses)
{
    // Refusing at first keeps the form open, so Return and the button can both be tried on the
    // same typed values.
    delegate.accept = false;
    PLVFormController* form = makeLoginForm(true);
    // Follows the form without owning it and turns null when the form is deleted, which the last
    // check relies on.
    QPointer<PLVFormController> alive(form);
    PLV::currentHelper()->showViewController(form);
    afterTransition();
    QTest::keyClicks(cell(form, 0)->textField()->lineEdit(), "alice");
    QLineEdit* password = cell(form, 1)->textField()->lineEdit();
    QTest::keyClicks(password, "p");
    // The letter is sent as a key press with text but no key code. Its two bytes C3 A4 are one
    // character in UTF-8, so the password reads p, ä, ss+1, and the saved value must hold the same
    // text.
    QKeyEvent umlaut(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xC3\xA4"));
    QCoreApplication::sendEvent(password, &umlaut);
    QTest::keyClicks(password, "ss+1");
    testsupport::saveArtifact(win->grab().toImage(), "plovik_login_form_typed");

    QTest::keyClick(cell(form, 0)->textField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(delegate.validations, 1);
    click(form->rightButton());
    EXPECT_EQ(delegate.validations, 2) << "Return and the right button run the same validation";
    EXPECT_EQ(delegate.saves, 0) << "validation decides; the form saves nothing by itself";
    EXPECT_NE(PLV::currentHelper()->currentView(), nullptr);

    delegate.accept = true;
    // The same button now runs the whole chain: validate selector, saveForm(), save selector,
    // close. The save is counted at once, while the closing still needs its transition.
    click(form->rightButton());
    EXPECT_EQ(delegate.saves, 1);
    EXPECT_EQ(delegate.saved, (QVariantMap{{"username", "alice"}, {"password", QString::fromUtf8("p\xC3\xA4ss+1")}}));
    afterTransition();
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);
    EXPECT_EQ(delegate.cancels, 0);
    // Moves no time. It only gives deferred deletions another round before the pointer is checked.
    settle(0);
    EXPECT_TRUE(alive.isNull());
}

// The app watches every key for the motion simulator; typed into a field they are text, in the
// password field too.
TEST_F(Forms, EveryLetterAndArrowTypedIntoAFieldArrives)
{
    // The simulator is shared by the whole process, so a pose left by another test has to be
    // cleared or the zero checks below would mean nothing.
    sensors::MotionSimulator::resetShared();
    sensors::MotionController::install(win);
    PLVFormController* form = makeLoginForm(true);
    PLV::currentHelper()->showViewController(form);
    afterTransition();
    // The helper returns the text it expects in the field, which is compared with what the form
    // reports.
    const QString name = testsupport::typeEveryLetterAndArrow(cell(form, 0)->textField()->lineEdit());
    click(cell(form, 1)->textField()->lineEdit());
    ASSERT_EQ(ui::TextField::firstResponder(), cell(form, 1)->textField());
    const QString password = testsupport::typeEveryLetterAndArrow(cell(form, 1)->textField()->lineEdit());
    EXPECT_EQ(form->formValues(), (QVariantMap{{"username", name}, {"password", password}}));
    // A pose still at zero shows that no letter or arrow was also taken as a movement.
    const sensors::Pose pose = sensors::MotionSimulator::shared().pose();
    EXPECT_EQ(pose.heading, 0);
    EXPECT_EQ(pose.elevation, 0);
    EXPECT_EQ(pose.twist, 0);
}

// The keyboard covers the lower rows: a field typed into there scrolls up above it, and the last
// row can be scrolled to while the keyboard is up.
TEST_F(Forms, TheRowTypedIntoScrollsAboveTheKeyboard)
{
    auto* form = new PLVCustomFormController(ui::TableViewStyle::Grouped, "Details", "Save");
    QList<PLVFormFieldSettings> rows;
    for (int i = 0; i < 9; ++i)
        rows << PLVFormFieldSettings::label(QStringLiteral("Field %1").arg(i), QStringLiteral("f%1").arg(i), PLVFieldText);
    form->addSection(rows, QString(), QString());
    wire(form);
    PLV::currentHelper()->showViewController(form);
    afterTransition();
    ui::TableView* table = form->tableView();
    // Gives the lower edge of a row in window coordinates, or -1 if the row has no cell. In the
    // search below, -1 fails the first comparison, so the null cell is never asked for its field.
    const auto bottomInWindow = [&](int row) {
        QWidget* c = cell(form, row);
        return c ? c->mapTo(win, QPoint(0, c->height())).y() : -1;
    };
    // The row whose field shows above where the keyboard will come, the row itself reaching under it.
    const double keyboardTop = ui::TextResponder::keyboardFrame().top();
    int r = 0;
    // Looks for a row that is partly covered but can still be clicked. With the keyboard top at
    // 264, a row ending at 280 whose field starts at 240 fits: 280 is below the edge and 240 + 20
    // is above it. A click in the middle of a 25 high field then lands at about 252.
    while (r < 9 && !(bottomInWindow(r) > keyboardTop && cell(form, r)->textField()->mapTo(win, QPoint(0, 0)).y() + 20 < keyboardTop))
        ++r;
    ASSERT_LT(r, 9);
    click(cell(form, r)->textField()->lineEdit());
    ASSERT_EQ(ui::TextField::firstResponder(), cell(form, r)->textField());
    testsupport::saveArtifact(win->grab().toImage(), "plovik_form_keyboard");
    EXPECT_LE(bottomInWindow(r), keyboardTop) << "the row is above the keyboard";
    QTest::keyClicks(cell(form, r)->textField()->lineEdit(), "seen");
    // An offset far beyond the end asks for the lowest position the table allows, which has to
    // leave room for the keyboard.
    table->setContentOffset(QPointF(0, 1e6));
    EXPECT_LE(bottomInWindow(8), keyboardTop) << "the last row can come above it";
    form->validateForm();
    // Content 500 high in a table 416 high gives a largest offset of 84. Content shorter than the
    // table would give a negative number, so the lower bound is 0.
    EXPECT_EQ(table->contentOffset(), QPointF(0, std::max(0.0, table->contentSize().height() - table->height())))
        << "without the keyboard the table scrolls back within its content";
    EXPECT_EQ(delegate.saved.value(QStringLiteral("f%1").arg(r)).toString(), "seen");
}

TEST_F(Forms, CancelClosesWithoutValidatingOrSaving)
{
    PLVFormController* form = makeLoginForm(false);
    PLV::currentHelper()->showViewController(form);
    afterTransition();
    // Something is typed first, so cancelling has a value to throw away.
    QTest::keyClicks(cell(form, 0)->textField()->lineEdit(), "alice");
    click(form->leftButton());
    afterTransition();
    EXPECT_EQ(delegate.validations, 0);
    EXPECT_EQ(delegate.saves, 0);
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);
}

TEST_F(Forms, WithoutADelegateTheButtonsOnlyClose)
{
    // wire() is left out on purpose: this form has no delegate and no selectors.
    auto* form = new PLVCustomFormController(ui::TableViewStyle::Grouped, "T", "Go");
    form->addSection({PLVFormFieldSettings::label("Name", "name", PLVFieldText)});
    PLV::currentHelper()->showViewController(form);
    afterTransition();
    click(form->rightButton());
    EXPECT_NE(PLV::currentHelper()->currentView(), nullptr) << "no validation without a delegate";
    // Saving closes the form even with nobody to tell, while the button alone left it open.
    form->saveForm();
    afterTransition();
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);
}

TEST_F(Forms, SwitchRowsShowAndReportOneOrZero)
{
    auto* form = new PLVCustomFormController(ui::TableViewStyle::Grouped, "T", "Go");
    // Only the text "1" turns a switch on. "true" counts as off, and so does a missing start
    // value.
    form->addSection({PLVFormFieldSettings::label("A", "a", PLVFieldSwitch, "1"),
                      PLVFormFieldSettings::label("B", "b", PLVFieldSwitch),
                      PLVFormFieldSettings::label("C", "c", PLVFieldSwitch, "true")});
    wire(form);
    PLV::currentHelper()->showViewController(form);
    afterTransition();
    ASSERT_NE(cell(form, 0)->toggle(), nullptr);
    EXPECT_EQ(cell(form, 0)->textField(), nullptr);
    EXPECT_TRUE(cell(form, 0)->toggle()->isOn());
    EXPECT_FALSE(cell(form, 1)->toggle()->isOn());
    EXPECT_FALSE(cell(form, 2)->toggle()->isOn());
    // Switches report text, not booleans, and the start value "true" comes back as "0".
    EXPECT_EQ(form->formValues(), (QVariantMap{{"a", "1"}, {"b", "0"}, {"c", "0"}}));
    click(cell(form, 1)->toggle());
    EXPECT_EQ(form->formValues().value("b"), "1");
    const QRectF f = cell(form, 0)->toggle()->frame();
    // The switch is placed from the right, its right edge 10 before the end of the content.
    EXPECT_DOUBLE_EQ(f.x(), cell(form, 0)->contentView()->bounds().width() - ui::Switch::kWidth - 10);
}

TEST_F(Forms, ValuesOfReusedCellsAreKeptAndUnshownStartValuesAreNot)
{
    QList<PLVFormFieldSettings> rows;
    // Thirty rows do not fit on the screen, so cells have to be reused. Only the last row has a
    // start value, and it is out of view at first.
    for (int i = 0; i < 30; ++i)
        rows << PLVFormFieldSettings::label(QString("Row %1").arg(i), QString("k%1").arg(i), PLVFieldText,
                                            i == 29 ? QString("start") : QString());
    auto* form = new PLVCustomFormController(ui::TableViewStyle::Grouped, "T", "Go");
    form->addSection(rows);
    wire(form);
    PLV::currentHelper()->showViewController(form);
    afterTransition();
    QTest::keyClicks(cell(form, 0)->textField()->lineEdit(), "first");
    QTest::keyClicks(cell(form, 1)->textField()->lineEdit(), "second");
    EXPECT_FALSE(form->formValues().contains("k29")) << "a start value never shown is not a value";

    form->tableView()->scrollToRowAtIndexPath({0, 29}, ui::TableViewScrollPosition::Bottom);
    // Lays the table out now, so that cells leave and enter before the values are read.
    form->tableView()->layoutIfNeeded();
    EXPECT_EQ(cell(form, 0), nullptr) << "row 0 scrolled out of view";
    // The cells of rows 0 and 1 may already serve other rows, so their texts come from what the
    // form kept. Row 29 has been shown and now counts with its start value, and row 28 reports an
    // empty text.
    const QVariantMap values = form->formValues();
    EXPECT_EQ(values.value("k0"), "first");
    EXPECT_EQ(values.value("k1"), "second");
    EXPECT_EQ(values.value("k29"), "start");
    EXPECT_EQ(values.value("k28"), "");

    form->tableView()->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top);
    form->tableView()->layoutIfNeeded();
    ASSERT_NE(cell(form, 0), nullptr);
    EXPECT_EQ(cell(form, 0)->getValue(), "first") << "the kept value comes back into the row";
}

TEST_F(Forms, StaysInTheOrientationItWasShownIn)
{
    // This form is never presented. The answer follows the orientation of the status bar at the
    // time of the call, and the form is deleted by hand at the end.
    PLVFormController* form = makeLoginForm(false);
    EXPECT_TRUE(form->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    EXPECT_FALSE(form->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    ui::Application::shared()->setStatusBarOrientation(ui::InterfaceOrientation::LandscapeLeft);
    EXPECT_TRUE(form->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(form->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    // The status bar orientation belongs to the shared application object, so it is put back for
    // the tests that follow.
    ui::Application::shared()->setStatusBarOrientation(ui::InterfaceOrientation::Portrait);
    delete form;
}
