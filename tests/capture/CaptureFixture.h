#pragma once
// The capture screen on the simulated phone, in manual time: a window with a plain home screen
// that presents the capture screen inside a navigation controller with a hidden bar, as the app
// does. Helpers play the screen refresh by refresh and wait for stills from the virtual camera.
#include "PLVActivityIndicator.h"
#include "PhotoMerger.h"
#include "RVCaptureViewController.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "media/VirtualCamera.h"
#include "sensors/MotionSimulator.h"
#include "ui/AlertView.h"
#include "ui/DisplayLink.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <numbers>

namespace capturetest {

constexpr double kStep = std::numbers::pi / 12;
using State = RVCaptureViewController::SeriesState;

struct CaptureFixture : ::testing::Test {
    ui::Window* win = nullptr;
    ui::ViewController* home = nullptr;
    ui::NavigationController* nav = nullptr;
    RVCaptureViewController* cap = nullptr;

    sensors::MotionSimulator& sim() { return sensors::MotionSimulator::shared(); }

    void SetUp() override
    {
        fnd::Clock::setManual(true);
        fnd::Defaults::standard().remove(media::kCameraBackendKey);
        sensors::MotionSimulator::resetShared();
        media::VirtualCameraDevice::resetAll();
        stitching::setSeamFinderName("voronoi");
        win = new ui::Window;
        win->makeKeyAndVisible();
        home = new ui::ViewController;
        win->addSubview(home->view());
        home->beginAppearance(true, false);
        home->endAppearance(true, false);
    }

    void TearDown() override
    {
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            a->pressButtonAtIndex(0);
        delete home; // the presented navigation controller and the capture screen go with it
        cap = nullptr;
        fnd::Clock::advance(2);
        pump();
        delete win;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fnd::Defaults::standard().remove(media::kCameraBackendKey);
        stitching::setSeamFinderName("voronoi");
    }

    // Presents the screen as the home screen's Start does; the camera starts on its appearance.
    void present()
    {
        cap = new RVCaptureViewController;
        nav = new ui::NavigationController(cap);
        nav->setNavigationBarHidden(true);
        home->presentViewController(nav, false);
        tick(3); // the first motion samples
    }

    static void pump() { QCoreApplication::processEvents(); }

    // n screen refreshes in time: the clock moves on, the display link and everything else with it.
    static void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            fnd::Clock::advance(fnd::Clock::kFrameInterval);
            pump();
        }
    }

    // n refreshes of the screen's display link alone, time standing still.
    void refresh(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            ASSERT_NE(cap->displayLink(), nullptr);
            cap->displayLink()->step();
        }
    }

    // Waits (in real time) until the still in flight, if any, has been delivered.
    void waitForStill()
    {
        QElapsedTimer t;
        t.start();
        while (cap->captureManager() && cap->captureManager()->bRunning() && t.elapsed() < 10000) {
            pump();
            QThread::msleep(1);
        }
        pump();
        ASSERT_FALSE(cap->captureManager() && cap->captureManager()->bRunning()) << "the still never arrived";
    }

    // The photo delivered and its flash feedback over.
    void completePhoto()
    {
        waitForStill();
        tick(20);
    }

    void click(ui::Control* c) { QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center()); }
    void pressStartStop() { click(cap->m_barBeginButton); }

    // Start, and the first photo taken.
    void startSeries()
    {
        ASSERT_TRUE(cap->m_barBeginButton->isEnabled());
        pressStartStop();
        ASSERT_EQ(cap->seriesState(), State::WaitingForPhoto);
        completePhoto();
        ASSERT_EQ(cap->photoCount(), 1);
        ASSERT_EQ(cap->seriesState(), State::Tracking);
    }

    // One more photo: turn a step to the right and hold for 40 refreshes.
    void takeNextPhoto()
    {
        sim().turnRight(kStep);
        refresh(RVCaptureViewController::kHoldFrames);
        ASSERT_EQ(cap->seriesState(), State::WaitingForPhoto);
        completePhoto();
    }

    // Waits until the merge has ended (result or failure), in real time for the merge thread.
    void waitForMerge(int timeoutMs = 180000)
    {
        QElapsedTimer t;
        t.start();
        while (cap->merger() && t.elapsed() < timeoutMs) {
            pump();
            QThread::msleep(2);
        }
        ASSERT_EQ(cap->merger(), nullptr) << "the merge did not end";
        tick(60); // the push of the preview and the overlay's fade-out
    }

    QString counterText() const { return cap->m_cameraPositionIndicatorTitleLabel->text(); }
    QString overlayText() const
    {
        auto* o = PLVActivityIndicator::existingIndicator();
        return o && o->subMessageLabel() ? o->subMessageLabel()->text() : QString();
    }
    bool overlayShown() const
    {
        auto* o = PLVActivityIndicator::existingIndicator();
        return o && o->isVisible() && o->alpha() > 0;
    }
};

} // namespace capturetest
