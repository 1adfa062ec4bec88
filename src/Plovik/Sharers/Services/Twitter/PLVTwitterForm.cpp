/*
 * Shows the prepared status for editing, counts the characters left and passes the result to the
 * delegate. The view is built on first use by loadView(), and layout() then places the parts again
 * whenever the view is resized or the keyboard reports its frame. Edits run through
 * updateCounter(), which also creates the counter the first time. save() and cancel() both end the
 * form, but in opposite order: save() tells the delegate before closing, cancel() after.
 */
#include "PLVTwitterForm.h"

#include "PLV.h"
#include "PLVCharacters.h"
#include "PLVTwitterStatus.h"
#include "foundation/NotificationCenter.h"
#include "ui/AlertView.h"
#include "ui/NavigationBar.h"
#include "ui/TextField.h"
#include "ui/Window.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTextDocument>

PLVTwitterForm::PLVTwitterForm(QObject* parent) : ui::ViewController(parent)
{
    setTitle(QStringLiteral("Twitter"));
}

// Removes what viewDidAppear() registered if the form is destroyed without disappearing first; the
// callback captures this object.
PLVTwitterForm::~PLVTwitterForm() { fnd::NotificationCenter::defaultCenter().removeObserver(this); }

void PLVTwitterForm::loadView()
{
    auto* root = new ui::View(ui::Screen::bounds());
    root->setBackgroundColor(Qt::white);
    setView(root);
    // Resize events of the root view reach layout() only through this filter.
    root->installEventFilter(this);

    // The bar: Cancel on the left, the done-style "Send to Twitter" on the right, in the
    // framework's configured bar style.
    const bool black = PLV::barStyle() != 0;
    m_bar = new ui::View(QRectF(0, 0, root->bounds().width(), kBarHeight));
    m_bar->setBackgroundColor(black ? QColor(20, 20, 20) : QColor(109, 132, 162));
    root->addSubview(m_bar);
    m_title = new ui::Label(QRectF(75, 0, 90, kBarHeight));
    m_title->setFont(ui::boldSystemFont(20));
    m_title->setTextColor(Qt::white);
    m_title->setTextAlignment(Qt::AlignCenter);
    m_title->setAdjustsFontSizeToFitWidth(true);
    m_title->setText(title());
    m_bar->addSubview(m_title);
    const auto makeButton = [this](const QString& text, const QColor& tint) {
        auto* b = new ui::Button(QRectF());
        b->setTitle(text);
        b->setTitleColor(Qt::white);
        b->setTitleColor(QColor(220, 220, 220), ui::ControlState::Highlighted);
        b->titleLabel()->setFont(ui::boldSystemFont(12));
        b->setBackgroundColor(tint);
        b->layer()->setCornerRadius(5);
        m_bar->addSubview(b);
        return b;
    };
    m_cancel = makeButton(PLVLocalizedString(QStringLiteral("Cancel")), black ? QColor(60, 60, 60) : QColor(80, 103, 135));
    m_send = makeButton(PLVLocalizedString(QStringLiteral("Send to Twitter")), black ? QColor(60, 60, 60) : QColor(40, 100, 210));
    m_cancel->addTarget(this, [this] { cancel(); }, ui::ControlEvent::TouchUpInside);
    m_send->addTarget(this, [this] { save(); }, ui::ControlEvent::TouchUpInside);

    m_textView = new ui::TextView(QRectF());
    m_textView->setFont(ui::systemFont(15));
    m_textView->editor()->document()->setDocumentMargin(5); // the text 5 points in from the edges
    m_textView->setBackgroundColor(Qt::white);
    m_textView->setDelegate(this);
    root->addSubview(m_textView);
    // Must come last: it gives the buttons and text view, created with empty frames, their real
    // ones.
    layout();
}

// The text view fills the view below the bar and above the keyboard, growing with the view.
void PLVTwitterForm::layout()
{
    // The text view is created last in loadView(), so once it exists the bar parts do too.
    if (!m_textView)
        return;
    const QRectF b = view()->bounds();
    m_bar->setFrame(QRectF(0, 0, b.width(), kBarHeight));
    m_cancel->setFrame(QRectF(5, 7, 60, 30));
    m_send->setFrame(QRectF(b.width() - 5 - 110, 7, 110, 30));
    // The button frames must be set first because they bound the title: in a bar 320 wide it has
    // from 65 to 205.
    m_title->setFrame(ui::titleFrameInBar(b.width(), kBarHeight, m_cancel->frame().right(), m_send->frame().left(),
                                          m_title->sizeThatFits(QSizeF()).width()));
    // With a height of 460 and an overlap of 216 the text gets 460 - 44 - 216 = 200; max()
    // prevents a negative height.
    m_textView->setFrame(QRectF(0, kBarHeight, b.width(), std::max(0.0, b.height() - kBarHeight - m_keyboardOverlap)));
    layoutCounter();
}

bool PLVTwitterForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view() && event->type() == QEvent::Resize)
        layout();
    return ui::ViewController::eventFilter(watched, event);
}

ui::TextView* PLVTwitterForm::textView()
{
    // view() triggers loading; before that m_textView is null.
    view();
    return m_textView;
}

ui::Button* PLVTwitterForm::cancelButton()
{
    view();
    return m_cancel;
}

ui::Button* PLVTwitterForm::sendButton()
{
    view();
    return m_send;
}

void PLVTwitterForm::setHasAttachment(bool a)
{
    // Until editing begins there is no counter, and the stored flag is enough because limit()
    // reads it later.
    m_hasAttachment = a;
    if (m_counter)
        updateCounter();
}

int PLVTwitterForm::limit() const
{
    return m_hasAttachment ? PLVTwitterStatus::kMaxLengthWithImage : PLVTwitterStatus::kMaxLength;
}

// Goes negative past the limit: 143 characters without a picture give -3.
int PLVTwitterForm::charactersLeft() { return limit() - PLVCharacters::count(textView()->text()); }

void PLVTwitterForm::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    fnd::NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(ui::kKeyboardWillShow),
                                                          [this](const QVariantMap& info) { keyboardWillShow(info); });
    // The caret starts after the prepared status, so what the user types follows it.
    textView()->setSelectedRange({int(textView()->text().size()), 0});
    // The observer above must already be registered, so that the keyboard this brings up is
    // reported and the text view shrinks.
    textView()->becomeFirstResponder();
}

void PLVTwitterForm::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    fnd::NotificationCenter::defaultCenter().removeObserver(this, QString::fromLatin1(ui::kKeyboardWillShow));
    if (m_textView)
        m_textView->resignFirstResponder();
    PLV::currentHelper()->viewWasDismissed(this);
}

void PLVTwitterForm::keyboardWillShow(const QVariantMap& userInfo)
{
    // How far the keyboard's frame reaches into the view, in the view's own coordinates.
    const QRectF keyboard = userInfo.value(QString::fromLatin1(ui::kKeyboardFrameEndKey)).toRectF();
    const QPointF origin = view()->mapTo(view()->window(), QPoint(0, 0));
    const double bottom = origin.y() + view()->bounds().height();
    // A view bottom at 480 and a keyboard top at 264 give 216. An absent or empty frame gives 0,
    // and clamping keeps the overlap within the view.
    m_keyboardOverlap = keyboard.isEmpty() ? 0 : std::clamp(bottom - keyboard.top(), 0.0, view()->bounds().height());
    layout();
}

void PLVTwitterForm::updateCounter()
{
    view();
    if (!m_counter) {
        m_counter = new ui::Label(QRectF());
        m_counter->setBackgroundColor(Qt::transparent);
        m_counter->setFont(ui::boldSystemFont(14));
        m_counter->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        view()->addSubview(m_counter);
        layoutCounter();
    }
    const int left = charactersLeft();
    m_counter->setText((m_hasAttachment ? QStringLiteral("Image + ") : QString()) + QString::number(left));
    // Zero is still black, matching save(), which refuses only texts over the limit.
    m_counter->setTextColor(left < 0 ? Qt::red : Qt::black);
}

void PLVTwitterForm::layoutCounter()
{
    if (!m_counter || !m_textView)
        return;
    const QRectF t = m_textView->frame();
    // Leaves 15 points free on the right (165 - 150) and 9 below (24 - 15). The counter overlaps
    // the text view, so it is raised above it.
    m_counter->setFrame(QRectF(t.width() - 165, t.y() + t.height() - 24, 150, 15));
    m_counter->raise();
}

void PLVTwitterForm::cancel()
{
    // Hiding may destroy the form, so the guard is checked before the delegate is read.
    QPointer<PLVTwitterForm> self(this);
    PLV::currentHelper()->hideCurrentViewControllerAnimated(true);
    if (self)
        if (PLVTwitterFormDelegate* d = delegate())
            d->sendFormCancelled(this);
}

void PLVTwitterForm::save()
{
    const QString text = textView()->text();
    const auto alert = [](const char* title, const char* message) {
        auto* a = new ui::AlertView(PLVLocalizedString(QString::fromLatin1(title)), PLVLocalizedString(QString::fromLatin1(message)),
                                    nullptr, PLVLocalizedString(QStringLiteral("Close")));
        a->show();
    };
    // Exactly 140 or 115 characters pass. Both refusals leave the form open with its text
    // unchanged.
    if (PLVCharacters::count(text) > limit()) {
        alert("Message is too long", "Twitter posts can only be 140 characters in length.");
        return;
    }
    if (text.isEmpty()) {
        alert("Message is empty", "You must enter a message in order to post.");
        return;
    }
    // The delegate reads textView(), so it is told before the form closes. Its handler may destroy
    // the form, hence the guard before hiding.
    QPointer<PLVTwitterForm> self(this);
    if (PLVTwitterFormDelegate* d = delegate())
        d->sendForm(this);
    if (self)
        PLV::currentHelper()->hideCurrentViewControllerAnimated(true);
}
