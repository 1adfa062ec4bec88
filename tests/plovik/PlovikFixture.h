#pragma once
// The ground of the sharing framework's screen tests: a key window with a home controller as its
// first subview (where the helper finds its presentation root), a manual clock, an in-memory
// keychain, a throw-away home folder and a connected network.
#include "PLV.h"
#include "PLVActivityIndicator.h"
#include "TestSupport.h"
#include "foundation/Clock.h"
#include "foundation/Reachability.h"
#include "security/Keychain.h"
#include "ui/AlertView.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

struct PlovikScreens : ::testing::Test {
    ui::Window* win = nullptr;
    ui::ViewController* home = nullptr;
    std::unique_ptr<QTemporaryDir> homeDir;

    void SetUp() override
    {
        fnd::Clock::setManual(true);
        sec::Keychain::setStore(sec::makeMemoryStore());
        fnd::Reachability::setOverride(fnd::Reachability::Status::Reachable);
        homeDir = std::make_unique<QTemporaryDir>();
        PLV::setApplicationHomeDirectory(homeDir->path());
        PLV::currentHelper()->reset();
        win = new ui::Window(ui::Screen::bounds());
        win->makeKeyAndVisible();
        home = new ui::ViewController;
        win->addSubview(home->view());
        home->beginAppearance(true, false);
        home->endAppearance(true, false);
    }
    void TearDown() override
    {
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        if (ui::TextResponder* r = ui::TextResponder::current())
            r->resignFirstResponder();
        if (auto* o = PLVActivityIndicator::existingIndicator())
            o->hide();
        settle(5);
        PLV::currentHelper()->reset();
        delete home;
        delete win;
        settle(1);
        fnd::Reachability::setOverride(std::nullopt);
        PLV::setApplicationHomeDirectory(QString());
    }
    // Moves the manual clock on and lets deferred deletions happen.
    static void settle(double seconds)
    {
        fnd::Clock::advance(seconds);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Past one presentation or dismissal transition.
    static void afterTransition() { settle(ui::ViewController::kTransitionDuration + 0.001); }
    static QStringList alertTexts()
    {
        QStringList out;
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            out << a->title() + " | " + a->message();
        return out;
    }
};
