#pragma once
// The preview screen: shows the finished panorama, zoomable and pannable; a tap hides or shows the
// bars, a double tap zooms in around the point or back out. In crop mode a crop overlay lies over
// the panorama; "Cut" applies the crop to the working copy, "Reset" brings the panorama back,
// the top right button makes the crop the panorama and the top left one leaves it unchanged.
// "Save" opens the export panel: save to the photo album, or share (handed to the share run).
#include "ClipMaskView.h"
#include "SharedContainerTableViewController.h"
#include "ShortcutSharerService.h"
#include "TapDetectingImageView.h"
#include "foundation/Error.h"
#include "foundation/Image.h"
#include "ui/Animation.h"
#include "ui/Control.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

#include <memory>

namespace Ui {
class PreviewViewController;
}

class PreviewViewController : public ui::ViewController,
                              public ui::ScrollViewDelegate,
                              public TapDetectingImageViewDelegate,
                              public ui::AnimationDelegate,
                              public SharedContainerTableViewControllerDelegate,
                              public PLShortcutSharerDelegate {
    Q_OBJECT
public:
    explicit PreviewViewController(QObject* parent = nullptr);
    ~PreviewViewController() override;

    fnd::Image image() const { return m_image; }
    void setImage(const fnd::Image& image);
    fnd::Image editingImage() const { return m_editingImage; }
    void setEditingImage(const fnd::Image& image) { m_editingImage = image; }

    // The outlets of the interface file (null until the view is loaded).
    const Ui::PreviewViewController* outlets() const { return m_ui.get(); }

    bool barsShown() const { return m_bShow; }
    bool isAnimating() const { return m_bAnimating; }
    bool isEditing() const { return m_bEditing; }

    // Button actions.
    void back(QObject* sender);
    void save(QObject* sender);
    void edit(QObject* sender);
    void reset(QObject* sender);
    void album(QObject* sender);
    void sns(QObject* sender);
    void cancelExport(QObject* sender);
    void cancelShare(QObject* sender);

    void loadImage();
    void loadEditing();
    void clipImage();
    void barHiddenFinished1();
    void barHiddenFinished2();

    // Photo album completion.
    void imageDidFinishSavingWithErrorContextInfo(const fnd::Image& image, const fnd::Error& error, void* contextInfo);

    // ui::ScrollViewDelegate
    QWidget* viewForZoomingInScrollView(ui::ScrollView* scrollView) override;
    void scrollViewWillBeginZooming(ui::ScrollView* scrollView, QWidget* view) override;
    void scrollViewDidZoom(ui::ScrollView* scrollView) override;

    // TapDetectingImageViewDelegate
    void tapDetectingImageViewGotSingleTapAtPoint(TapDetectingImageView* view, QPointF point) override;
    void tapDetectingImageViewGotDoubleTapAtPoint(TapDetectingImageView* view, QPointF point) override;

    // ui::AnimationDelegate
    void animationDidStopFinished(ui::Animation* anim, bool finished) override;

    // The share run: the share screen hands a run back, the progress alert follows it.
    ShortcutSharerService* shareService() const { return m_shareService.get(); }
    // Comma-separated titles of the services that failed in this run; null when there is none.
    QString shareErrorInfo() const { return m_shareErrorInfo; }
    void sharedContainerTableViewControllerDidDetachedTheNewService(
        SharedContainerTableViewController* controller, std::unique_ptr<ShortcutSharerService> service) override;
    void ShortcutSharerServiceDidBeginSharing(ShortcutSharerService* service, PLVSharer* sharer) override;
    void ShortcutSharerServiceDidFinished(ShortcutSharerService* service, PLVSharer* sharer, int status,
                                          const fnd::Error& error, bool shouldTerminate, int index) override;

    static constexpr double kBarSlideDuration = 0.2;

protected:
    void setupInterface(ui::View* root) override;
    void viewDidLoad() override;
    void viewDidUnload() override;

private:
    void dressNormalMode();
    void dressCropMode();
    bool beginTransition();
    void slideBarsOut(void (PreviewViewController::*finished)());
    void slideBarsIn();
    void closeExportPanel();
    void closeShareAlert();
    void shareAlertClosed();
    void leaveCropMode();
    void addNamedAnimation(ui::View* view, const std::shared_ptr<ui::Animation>& anim, const QString& name);

    std::unique_ptr<Ui::PreviewViewController> m_ui;
    fnd::Image m_image;
    fnd::Image m_editingImage;
    bool m_bShow = true;
    bool m_bAnimating = false; // a fade, bar slide or panel animation runs; they never overlap
    bool m_bEditing = false;
    std::unique_ptr<ShortcutSharerService> m_shareService;
    QString m_shareErrorInfo;
    bool m_shareClosing = false; // the alert's closing animation has been started
};
