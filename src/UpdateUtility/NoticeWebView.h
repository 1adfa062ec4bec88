#pragma once
// The web view of the notice page.
#include "ui/View.h"

#include <QUrl>

class NoticeWebView : public ui::View {
    Q_OBJECT
public:
    explicit NoticeWebView(QWidget* parent = nullptr) : ui::View(parent) {}
    void load(const QUrl& url) { m_url = url; }
    QUrl url() const { return m_url; }

private:
    QUrl m_url;
};
