#include "LoginDialog.h"

#include "SnsClient.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Window.h"

#include <QTimer>

namespace sns {

namespace {
constexpr double kCloseSize = 29;
}

LoginDialog::LoginDialog(const QUrl& redirect, Ended ended, QWidget* parent)
    : ui::View(parent), m_redirect(redirect), m_onEnded(std::move(ended))
{
    setBackgroundColor(QColor(0, 0, 0, 153));
    m_web = new ui::WebView(this);
    m_web->setDelegate(this);
    m_close = ui::Button::buttonWithType(ui::ButtonType::Custom, this);
    m_close->setTitle(QStringLiteral("\u2715"));
    m_close->setTitleColor(Qt::white);
    m_close->setBackgroundColor(QColor(0x3b, 0x59, 0x98));
    m_close->addTarget(this, [this] { cancel(); }, ui::ControlEvent::TouchUpInside);
    setFrame(ui::Screen::bounds());
}

LoginDialog::~LoginDialog()
{
    // The web view is a child, destroyed only after this part of the object is gone, so it must
    // not call back by then.
    m_web->setDelegate(nullptr);
}

void LoginDialog::show(const QUrl& page)
{
    if (ui::Window* w = ui::Application::shared()->keyWindow()) {
        w->addSubview(this);
        setFrame(w->bounds());
        w->bringSubviewToFront(this);
    }
    setVisible(true);
    m_web->load(page);
}

void LoginDialog::resizeEvent(QResizeEvent* e)
{
    ui::View::resizeEvent(e);
    // With bounds of 320 by 480 the page gets 300 by 450 at (10, 20), and the close button sits at
    // (281, 20) in its top right corner.
    const QRectF b = bounds().adjusted(10, 20, -10, -10);
    m_web->setFrame(b);
    m_close->setFrame(QRectF(b.right() - kCloseSize, b.top(), kCloseSize, kCloseSize));
    m_close->raise();
}

void LoginDialog::cancel()
{
    end(Cancelled);
}

bool LoginDialog::webViewShouldStartLoad(ui::WebView*, const QUrl& url, ui::WebNavigationType, bool isMainFrame)
{
    if (m_ended)
        return false;
    if (!Client::isRedirect(url, m_redirect))
        return true;
    if (!isMainFrame)
        return false; // a frame of the page is never where the login ends
    end(Redirected, redirectAnswer(url));
    return false;
}

QUrlQuery LoginDialog::redirectAnswer(const QUrl& url)
{
    QUrlQuery answer(url.fragment(QUrl::FullyEncoded));
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    for (const auto& [k, v] : query.queryItems(QUrl::FullyEncoded))
        if (!answer.hasQueryItem(k))
            answer.addQueryItem(k, v);
    return answer;
}

void LoginDialog::webViewDidFailLoadWithError(ui::WebView*, const fnd::Error& error)
{
    if (error.code == ui::WebView::Cancelled)
        return;
    end(Failed);
}

void LoginDialog::end(Outcome outcome, const QUrlQuery& answer)
{
    if (m_ended)
        return;
    m_ended = true;
    setVisible(false);
    // Reported from the event loop, never from inside the engine's navigation question.
    QTimer::singleShot(0, this, [this, outcome, answer] {
        // Moved out first, so the callback and what it captured are released when this lambda
        // returns. deleteLater() acts only after that, so the members used here are still alive.
        Ended ended = std::move(m_onEnded);
        m_web->stopLoading();
        removeFromSuperview();
        if (!parent())
            deleteLater();
        if (ended)
            ended(outcome, answer);
    });
}

} // namespace sns
