#pragma once
// The application's progress overlay: a 160 x 160 rounded, half-transparent black box in the
// middle of the key window with a spinner or a check mark and a line of text. One at a time; made
// on first use and dropped once it has faded out.
#include "foundation/Clock.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <QPointer>

class PLVActivityIndicator : public ui::View {
    Q_OBJECT
public:
    static PLVActivityIndicator* currentIndicator();
    // The overlay in use, or none (does not make one).
    static PLVActivityIndicator* existingIndicator();

    void displayActivity(const QString& text);
    void displayCompleted(const QString& text);
    void hide();

    // Inner steps, public for the screens' tests.
    void show();
    void showModalView();
    void persist();
    void hideAfterDelay();
    void hidden();
    void setCenterMessage(const QString& text);
    void setSubMessage(const QString& text);
    void showSpinner();
    void setProperRotation();
    void setProperRotation(bool animated);

    ui::Label* centerMessageLabel() const { return m_centerMessageLabel; }
    ui::Label* subMessageLabel() const { return m_subMessageLabel; }
    ui::ActivityIndicatorView* spinner() const { return m_spinner; }
    ui::View* modalView() const { return m_modalView; }
    bool hideIsPending() const;

    static constexpr int kTag = 9000;
    ~PLVActivityIndicator() override;

private:
    PLVActivityIndicator();
    ui::Label* makeLabel(const QRectF& frame, double fontSize);
    void fadeTo(double alpha, double duration, std::function<void()> done = {});
    void cancelPendingHide();

    QPointer<ui::Label> m_centerMessageLabel;
    QPointer<ui::Label> m_subMessageLabel;
    QPointer<ui::ActivityIndicatorView> m_spinner;
    QPointer<ui::View> m_modalView;
    fnd::Clock::TimerId m_pendingHide = 0;
};
