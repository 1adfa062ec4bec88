/*
 * Shows a picture that can be zoomed, cropped, saved to the album or shared through a series of
 * services. m_image is the accepted picture and m_editingImage the working copy in crop mode; cuts
 * act on the copy, and only save() hands it back through setImage(). m_bAnimating is the common
 * lock: transitions set it, and the slide's completion handlers or animationDidStopFinished, which
 * tells animations apart by name, clear it. A share run keeps its service in m_shareService from
 * the moment it is handed over until the progress alert has finished closing. Most entry points
 * test m_ui first, because it is null while no view is loaded.
 */
#include "PreviewViewController.h"

#include "PLVActivityIndicator.h"
#include "RVAnimation.h"
#include "RVButton.h"
#include "getUIImageByName.h"
#include "foundation/Bundle.h"
#include "media/PhotoAlbum.h"
#include "ui/AlertView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui_PreviewViewController.h"

#include <QDebug>
#include <QPainter>
#include <algorithm>
#include <cmath>

using ui::ControlEvent;

namespace {

// Key under which an animation carries its own name; addNamedAnimation writes it and
// animationDidStopFinished reads it.
const QString kName = QStringLiteral("name");

// The pressed picture is found by appending "1" to the background's name, so "san_btn" needs a
// "san_btn1" beside it.
void dressButton(ui::Button* b, const QString& title, const QString& background)
{
    b->setTitle(title);
    b->setBackgroundImage(getUIImageByName(background));
    b->setBackgroundImage(getUIImageByName(background + QLatin1Char('1')), ui::ControlState::Highlighted);
}

void styleTitle(ui::Button* b, double points)
{
    b->setTitleColor(Qt::white);
    b->setTitleShadowColor(QColor(0, 0, 0, 160));
    b->titleLabel()->setFont(ui::boldSystemFont(points));
    b->titleLabel()->setShadowOffset(QSizeF(0, -1));
}

// The geometry shared by loadEditing and clipImage. In double precision: in single precision the
// fitted size times k misses whole pixels (a 1500 x 429 picture came back 428 rows high).
struct CropFit {
    // a and c are image size per view size across and down, and k is the larger, so dividing by it
    // makes the whole picture fit. e and g are the fitted width and height. A 1500 x 429 picture
    // in a 300 x 400 view gives a = 5, c = 1.0725, k = 5, e = 300 and g = 85.8.
    double a, c, k, e, g, viewW, viewH;
};

// Divides by the view's and the picture's sizes, so callers check drawable() first.
CropFit cropFit(const fnd::Image& image, const QWidget* cropView)
{
    CropFit f;
    const QSizeF s = image.size();
    f.viewW = cropView->width();
    f.viewH = cropView->height();
    f.a = s.width() / f.viewW;
    f.c = s.height() / f.viewH;
    f.k = std::max(f.a, f.c);
    f.e = s.width() / f.k;
    f.g = s.height() / f.k;
    return f;
}

// Guards the divisions in cropFit, loadImage and scrollViewDidZoom against a null picture and
// against zero sizes on either side.
bool drawable(const fnd::Image& image, const QWidget* view)
{
    return !image.isNull() && image.size().width() > 0 && image.size().height() > 0 && view->width() > 0 &&
           view->height() > 0;
}

} // namespace

PreviewViewController::PreviewViewController(QObject* parent) : ui::ViewController(parent) {}

PreviewViewController::~PreviewViewController() = default;

void PreviewViewController::setupInterface(ui::View* root)
{
    // From here until viewDidUnload the parts of the screen exist; a null m_ui is how the other
    // methods recognise that they do not.
    m_ui = std::make_unique<Ui::PreviewViewController>();
    m_ui->setupUi(root);
}

// ---------------------------------------------------------------------------------------------
// Set-up

void PreviewViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    Ui::PreviewViewController& u = *m_ui;
    // The flags are set here and not just once per object, because the view can be loaded again
    // after an unload and then starts with visible bars and no crop.
    m_bShow = true;
    m_bAnimating = false;
    m_bEditing = false;

    u.m_backgroundView->setImage(getUIImageByName(QStringLiteral("kj_bk")));
    u.m_topBarBgView->setImage(getUIImageByName(QStringLiteral("st_bg")));
    u.m_bottomBarBgView->setImage(getUIImageByName(QStringLiteral("xt_bg")));

    for (ui::Button* b : {static_cast<ui::Button*>(u.m_topBarLeftButton), static_cast<ui::Button*>(u.m_topBarRightButton),
                          static_cast<ui::Button*>(u.m_bottomBarButton), static_cast<ui::Button*>(u.m_bottomBarButton2)})
        styleTitle(b, 14);
    dressNormalMode();
    // Set once here because both modes use the same background for this button; dressCropMode only
    // gives it a title and a frame.
    u.m_bottomBarButton2->setBackgroundImage(getUIImageByName(QStringLiteral("xan_btn")));
    u.m_bottomBarButton2->setBackgroundImage(getUIImageByName(QStringLiteral("xan_btn1")), ui::ControlState::Highlighted);

    u.m_topBarLeftButton->addTarget(this, [this](ui::Control* s) { back(s); }, ControlEvent::TouchUpInside);
    u.m_topBarRightButton->addTarget(this, [this](ui::Control* s) { save(s); }, ControlEvent::TouchUpInside);
    u.m_bottomBarButton->addTarget(this, [this](ui::Control* s) { edit(s); }, ControlEvent::TouchUpInside);
    u.m_bottomBarButton2->addTarget(this, [this](ui::Control* s) { reset(s); }, ControlEvent::TouchUpInside);

    // Export panel.
    u.m_exportSelBgView->setImage(getUIImageByName(QStringLiteral("fx_bg")));
    u.m_exportSelTitleLabel->setText(fnd::localized(QStringLiteral("Save")));
    u.m_exportSelTitleLabel->setFont(ui::boldSystemFont(20));
    u.m_exportSelTitleLabel->setTextColor(Qt::white);
    u.m_exportSelTitleLabel->setTextAlignment(Qt::AlignCenter);
    dressButton(u.m_exportSelAlbumButton, fnd::localized(QStringLiteral("      Save to album")), QStringLiteral("xc_btn"));
    dressButton(u.m_exportSelSNSButton, fnd::localized(QStringLiteral("      Share to SNS")), QStringLiteral("fx_btn"));
    dressButton(u.m_exportSelCancelButton, fnd::localized(QStringLiteral("Cancel")), QStringLiteral("qx_btn"));
    for (ui::Button* b : {u.m_exportSelAlbumButton, u.m_exportSelSNSButton, u.m_exportSelCancelButton})
        styleTitle(b, 17);
    u.m_exportSelAlbumButton->addTarget(this, [this](ui::Control* s) { album(s); }, ControlEvent::TouchUpInside);
    u.m_exportSelSNSButton->addTarget(this, [this](ui::Control* s) { sns(s); }, ControlEvent::TouchUpInside);
    u.m_exportSelCancelButton->addTarget(this, [this](ui::Control* s) { cancelExport(s); }, ControlEvent::TouchUpInside);

    // Share progress alert (the share run fills it).
    u.m_alertBgImageView->setImage(getUIImageByName(QStringLiteral("fx_bg1")));
    u.m_alertTitleLabel->setFont(ui::boldSystemFont(15));
    u.m_alertTitleLabel->setTextColor(Qt::white);
    u.m_alertTitleLabel->setTextAlignment(Qt::AlignCenter);
    u.m_alertTitleLabel->setNumberOfLines(2);
    dressButton(u.m_alertCancelButton, fnd::localized(QStringLiteral("Cancel")), QStringLiteral("qx_btn"));
    styleTitle(u.m_alertCancelButton, 17);
    u.m_alertCancelButton->addTarget(this, [this](ui::Control* s) { cancelShare(s); }, ControlEvent::TouchUpInside);
    u.m_alertProgressView->setProgress(0);

    // The panorama.
    u.m_previewView->setContentMode(ui::ContentMode::AspectFit);
    u.m_previewView->setDelegate(this);
    u.m_scrollContentView->setDelegate(this);
    // The content starts as large as the scroll view itself, so at zoom 1 there is nothing to
    // scroll.
    u.m_scrollContentView->setContentSize(u.m_scrollContentView->frame().size());
    u.m_clipPreviewView->setContentMode(ui::ContentMode::AspectFit);

    ui::View* root = view();
    u.m_exportSelView->setHiddenView(true);
    u.m_alertView->setHiddenView(true);
    // The two panels have to lie above the bars and the picture when they are shown. The share
    // alert goes last and so ends up on top.
    root->bringSubviewToFront(u.m_exportSelView);
    root->bringSubviewToFront(u.m_alertView);
    u.m_maskView->setHiddenView(true);
    u.m_clipPreviewContentView->setHiddenView(true);

    // A picture set before the view existed was only stored, since loadImage returns early without
    // m_ui. This call puts it on screen.
    loadImage();
}

void PreviewViewController::viewDidUnload()
{
    // Dropped first, so a callback that arrives from here on finds m_ui null and leaves. Cuts not
    // yet saved are lost, while m_image stays for the next load.
    m_ui.reset();
    m_bEditing = false;
    m_editingImage = fnd::Image();
    ui::ViewController::viewDidUnload();
}

// Does not touch the bottom button's frame; barHiddenFinished2 moves it back after crop mode.
void PreviewViewController::dressNormalMode()
{
    Ui::PreviewViewController& u = *m_ui;
    dressButton(u.m_topBarLeftButton, fnd::localized(QStringLiteral("Back")), QStringLiteral("san_btn"));
    dressButton(u.m_topBarRightButton, fnd::localized(QStringLiteral("Save")), QStringLiteral("san_btn"));
    dressButton(u.m_bottomBarButton, fnd::localized(QStringLiteral("Edit")), QStringLiteral("xan_btn"));
    u.m_bottomBarButton2->setHiddenView(true);
}

// The top buttons have no title here, their meaning lies in the background pictures. The bottom
// button moves aside to make room for Reset.
void PreviewViewController::dressCropMode()
{
    Ui::PreviewViewController& u = *m_ui;
    dressButton(u.m_topBarLeftButton, QString(), QStringLiteral("al_yac_btn"));
    dressButton(u.m_topBarRightButton, QString(), QStringLiteral("al_yad_btn"));
    dressButton(u.m_bottomBarButton, fnd::localized(QStringLiteral("Cut")), QStringLiteral("xan_btn"));
    u.m_bottomBarButton->setFrame(QRectF(188, 5, 105, 36));
    u.m_bottomBarButton2->setTitle(fnd::localized(QStringLiteral("Reset")));
    u.m_bottomBarButton2->setFrame(QRectF(28, 5, 105, 36));
    u.m_bottomBarButton2->setHiddenView(false);
}

// ---------------------------------------------------------------------------------------------
// The panorama and zoom

void PreviewViewController::setImage(const fnd::Image& image)
{
    // An equal cache key means the same pixel data. Setting the same picture again therefore keeps
    // the user's zoom, which loadImage would put back to 1.
    const bool same = image.bitmap().cacheKey() == m_image.bitmap().cacheKey() &&
                      image.orientation() == m_image.orientation() && image.scale() == m_image.scale() &&
                      image.isNull() == m_image.isNull();
    if (same)
        return;
    m_image = image;
    loadImage();
}

void PreviewViewController::loadImage()
{
    if (!m_ui)
        return;
    TapDetectingImageView* pv = m_ui->m_previewView;
    ui::ScrollView* sv = m_ui->m_scrollContentView;
    pv->setImage(m_image);
    float maxZoom = 1;
    if (drawable(m_image, pv)) {
        const float rw = float(m_image.size().width()) / float(pv->frame().width());
        const float rh = float(m_image.size().height()) / float(pv->frame().height());
        // The largest zoom makes the fitted picture fill the view in its shorter direction. For
        // 1500 x 429 in 300 x 400 the ratios are 5 and 1.0725, so the limit is about 4.66, and the
        // fitted height of 85.8 grows to 400. A picture with the view's own proportions gets 1 and
        // cannot be enlarged.
        maxZoom = std::max(rw, rh) / std::min(rw, rh);
    }
    sv->setMaximumZoomScale(maxZoom);
    sv->setZoomScale(1);
}

QWidget* PreviewViewController::viewForZoomingInScrollView(ui::ScrollView*)
{
    return m_ui ? m_ui->m_previewView : nullptr;
}

void PreviewViewController::scrollViewWillBeginZooming(ui::ScrollView* scrollView, QWidget*)
{
    // Drops the insets of the previous zoom; scrollViewDidZoom works out new ones from the new
    // size.
    scrollView->setContentInset(ui::EdgeInsets{});
}

// The zoomed view includes the empty bands that aspect fit leaves around the picture. Negative
// insets cut these bands out of the scrollable area, so the user cannot scroll away from the
// picture.
void PreviewViewController::scrollViewDidZoom(ui::ScrollView* scrollView)
{
    if (!m_ui || !drawable(m_image, m_ui->m_previewView))
        return;
    const QRectF pf = m_ui->m_previewView->frame();
    const float iw = float(m_image.size().width()), ih = float(m_image.size().height());
    const float s = std::min(float(pf.width()) / iw, float(pf.height()) / ih);
    const float shownW = s * iw, shownH = s * ih;
    const QSizeF content = scrollView->contentSize();
    const float svW = float(scrollView->frame().width()), svH = float(scrollView->frame().height());
    // If the picture is wider than the scroll view, just the bands are cut; otherwise the area
    // shrinks to the scroll view's width, which centres the picture. With 1500 x 429 in 300 x 400
    // at zoom 2 the content is 600 x 800 and the picture 600 x 171.6, so dx is 0, dy is 800 - 400
    // = 400, and top and bottom become -200.
    const float dx = shownW > svW ? float(content.width()) - shownW : float(content.width()) - svW;
    const float dy = shownH > svH ? float(content.height()) - shownH : float(content.height()) - svH;
    ui::EdgeInsets insets;
    insets.top = insets.bottom = -dy / 2;
    insets.left = insets.right = -dx / 2;
    scrollView->setContentInset(insets);
}

void PreviewViewController::tapDetectingImageViewGotDoubleTapAtPoint(TapDetectingImageView*, QPointF p)
{
    ui::ScrollView* sv = m_ui->m_scrollContentView;
    // The exact comparison holds because loadImage and the branch below set precisely 1. At any
    // other scale a double tap goes back to the whole picture.
    if (sv->zoomScale() == 1.0) {
        const double maxZoom = sv->maximumZoomScale();
        // The part of the view that fills the screen at the largest zoom, centred on the tap. A
        // 300 x 400 view with a limit of 4 gives 75 x 100.
        const double w = sv->frame().width() / maxZoom, h = sv->frame().height() / maxZoom;
        sv->zoomToRect(QRectF(p.x() - w / 2, p.y() - h / 2, w, h), true);
    } else {
        sv->setZoomScale(1, true);
    }
}

// ---------------------------------------------------------------------------------------------
// Bars

void PreviewViewController::addNamedAnimation(ui::View* view, const std::shared_ptr<ui::Animation>& anim,
                                              const QString& name)
{
    // The end handler is given only the animation, so the name travels inside it. The same name is
    // the layer key by which the handler removes the animation again.
    anim->setValue(kName, name);
    anim->setDelegate(this);
    view->layer()->addAnimation(anim, name);
}

void PreviewViewController::tapDetectingImageViewGotSingleTapAtPoint(TapDetectingImageView*, QPointF)
{
    if (m_bAnimating)
        return;
    Ui::PreviewViewController& u = *m_ui;
    if (m_bShow) {
        // Flips when the fade starts, not when it ends; m_bAnimating keeps further taps out until
        // the end.
        m_bShow = false;
        const auto anim = RVAnimation::fadeOutShortAnimation();
        addNamedAnimation(u.m_topBarContentView, anim, QStringLiteral("fadeOut"));
        addNamedAnimation(u.m_bottomBarContentView, anim, QStringLiteral("fadeOut"));
    } else {
        m_bShow = true;
        // The end of the fade-out hid the bars, so they must be unhidden before a fade-in can be
        // seen.
        u.m_topBarContentView->setHiddenView(false);
        u.m_bottomBarContentView->setHiddenView(false);
        const auto anim = RVAnimation::fadeInShortAnimation();
        addNamedAnimation(u.m_topBarContentView, anim, QStringLiteral("fadeIn"));
        addNamedAnimation(u.m_bottomBarContentView, anim, QStringLiteral("fadeIn"));
    }
    m_bAnimating = true;
}

bool PreviewViewController::beginTransition()
{
    // The animated transitions never overlap: each one ends (its end handler clears the flag)
    // before the next can start. A single tap still waiting out its delay belongs to the state
    // being left, so it is dropped rather than fading the bars of the new one.
    if (m_bAnimating)
        return false;
    m_bAnimating = true;
    m_ui->m_previewView->cancelPendingSingleTap();
    return true;
}

// Moves both bars off the screen and then calls the given member, which redresses the buttons
// while nobody can see them and slides them back in. The caller must already hold m_bAnimating.
void PreviewViewController::slideBarsOut(void (PreviewViewController::*finished)())
{
    ui::View* top = m_ui->m_topBarContentView;
    ui::View* bottom = m_ui->m_bottomBarContentView;
    const double screenH = view()->frame().height();
    QPointer<PreviewViewController> self(this);
    ui::View::animate(
        kBarSlideDuration,
        [top, bottom, screenH] {
            top->setFrame(QRectF(QPointF(0, -top->frame().height()), top->frame().size()));
            bottom->setFrame(QRectF(QPointF(0, screenH), bottom->frame().size()));
        },
        [self, finished](bool) {
            // The controller may be destroyed or its view unloaded while the bars move. In either
            // case the rest of the transition is dropped.
            if (self && self->m_ui)
                (self.data()->*finished)();
        });
}

void PreviewViewController::slideBarsIn()
{
    ui::View* top = m_ui->m_topBarContentView;
    ui::View* bottom = m_ui->m_bottomBarContentView;
    const double screenH = view()->frame().height();
    ui::View::animate(kBarSlideDuration, [top, bottom, screenH] {
        top->setFrame(QRectF(QPointF(0, 0), top->frame().size()));
        bottom->setFrame(QRectF(QPointF(0, screenH - bottom->frame().height()), bottom->frame().size()));
    });
}

void PreviewViewController::barHiddenFinished1()
{
    // Cleared together with the redressing, so from the moment a press counts again the button
    // reads "Cut" and does cut.
    m_bAnimating = false;
    dressCropMode();
    slideBarsIn();
}

void PreviewViewController::barHiddenFinished2()
{
    m_bAnimating = false;
    dressNormalMode();
    // Crop mode had moved this button to the right to make room for Reset, and dressNormalMode
    // leaves its frame alone.
    m_ui->m_bottomBarButton->setFrame(QRectF(108, 5, 105, 36));
    slideBarsIn();
}

// ---------------------------------------------------------------------------------------------
// Actions

void PreviewViewController::edit(QObject*)
{
    // While crop mode slides in, the button still reads "Edit": a second press must not cut.
    if (!m_ui || m_bAnimating)
        return;
    // In crop mode this is the Cut button. Each cut works on the result of the one before, and
    // loadEditing then lays the mask over the whole of the smaller picture.
    if (m_bEditing) {
        clipImage();
        loadEditing();
        return;
    }
    // The result can be ignored because m_bAnimating was tested above.
    beginTransition();
    slideBarsOut(&PreviewViewController::barHiddenFinished1);
    m_bEditing = true;
    m_ui->m_maskView->setHiddenView(false);
    m_ui->m_clipPreviewContentView->setHiddenView(false);
    m_ui->m_previewView->setHiddenView(true);
    // Cuts go to this copy, so back() and reset() can discard them without having touched m_image.
    m_editingImage = m_image;
    loadEditing();
}

void PreviewViewController::reset(QObject*)
{
    if (!m_ui || !m_bEditing)
        return;
    // Undoes every cut made since crop mode was entered, not just the last one.
    m_editingImage = m_image;
    loadEditing();
}

// Switches the flag and the views only. The working picture is left to the caller, because save()
// still needs it afterwards.
void PreviewViewController::leaveCropMode()
{
    m_bEditing = false;
    m_ui->m_maskView->setHiddenView(true);
    m_ui->m_clipPreviewContentView->setHiddenView(true);
    m_ui->m_previewView->setHiddenView(false);
}

void PreviewViewController::back(QObject*)
{
    if (!m_ui || m_bAnimating)
        return;
    if (!m_bEditing) {
        if (ui::NavigationController* nav = navigationController())
            nav->popViewControllerAnimated(true);
        return;
    }
    beginTransition();
    leaveCropMode();
    // Leaving with the back button throws the cuts away; m_image is still the picture from before
    // crop mode.
    m_editingImage = fnd::Image();
    slideBarsOut(&PreviewViewController::barHiddenFinished2);
}

void PreviewViewController::save(QObject*)
{
    if (!m_ui || !beginTransition())
        return;
    if (m_bEditing) {
        // Applies the rectangle now on the mask, so a press on Cut beforehand is not needed.
        // Nothing goes to the album here: the result becomes m_image, and the export panel opens
        // on a later Save in normal mode.
        clipImage();
        loadEditing();
        leaveCropMode();
        setImage(m_editingImage);
        // Cleared only after setImage has taken the picture over.
        m_editingImage = fnd::Image();
        slideBarsOut(&PreviewViewController::barHiddenFinished2);
        return;
    }
    // The panel is shown before its content starts to pop up. The end of "popover" releases the
    // lock taken by beginTransition.
    m_ui->m_exportSelView->setHiddenView(false);
    addNamedAnimation(m_ui->m_exportSelContentView, RVAnimation::popoverAnimation(), QStringLiteral("popover"));
}

// Expects the caller to hold m_bAnimating. The end of "zoomOut1" hides the panel and releases it.
void PreviewViewController::closeExportPanel()
{
    addNamedAnimation(m_ui->m_exportSelContentView, RVAnimation::zoomOutAnimation(), QStringLiteral("zoomOut1"));
}

void PreviewViewController::album(QObject*)
{
    if (!m_ui || !beginTransition())
        return;
    // A copy is captured, so the picture being saved stays the same even if m_image is replaced
    // before the album answers.
    const fnd::Image picture = m_image;
    media::saveImageToPhotoAlbum(picture, this, [this, picture](const fnd::Error& error, const QString&) {
        imageDidFinishSavingWithErrorContextInfo(picture, error, nullptr);
    });
    closeExportPanel();
}

void PreviewViewController::imageDidFinishSavingWithErrorContextInfo(const fnd::Image&, const fnd::Error& error, void*)
{
    // A null error is the success case.
    if (error.isNull()) {
        PLVActivityIndicator::currentIndicator()->displayCompleted(fnd::localized(QStringLiteral("Saved!")));
        return;
    }
    // A picture that did not reach the album must not look saved.
    auto* alert = new ui::AlertView(fnd::localized(QStringLiteral("Error")), error.localizedDescription, nullptr,
                                    fnd::localized(QStringLiteral("OK")));
    alert->show();
}

void PreviewViewController::sns(QObject*)
{
    if (!m_ui || m_bAnimating)
        return;
    // Hidden at once, without the closing animation, so m_bAnimating is not taken. The chosen
    // services come back later through sharedContainerTableViewControllerDidDetachedTheNewService.
    m_ui->m_exportSelView->setHiddenView(true);
    auto* screen = new SharedContainerTableViewController;
    screen->setDelegate(this);
    screen->setImage(m_image);
    presentModalViewController(new ui::NavigationController(screen), true);
}

void PreviewViewController::cancelShare(QObject*)
{
    // There must be a run to cancel whose alert is neither still popping up nor already closing;
    // otherwise the press is ignored.
    if (!m_ui || m_bAnimating || !m_shareService || m_shareClosing)
        return;
    m_bAnimating = true;
    // Detached before cancel(), so that whatever the service reports while stopping cannot start a
    // second close.
    m_shareService->setDelegate(nullptr);
    m_shareService->cancel();
    // Failures gathered before the cancel are dropped, so shareAlertClosed shows no error for a
    // run the user stopped.
    m_shareErrorInfo = QString();
    closeShareAlert();
}

void PreviewViewController::cancelExport(QObject*)
{
    if (!m_ui || !beginTransition())
        return;
    closeExportPanel();
}

// ---------------------------------------------------------------------------------------------
// Share run

void PreviewViewController::sharedContainerTableViewControllerDidDetachedTheNewService(
    SharedContainerTableViewController*, std::unique_ptr<ShortcutSharerService> service)
{
    // An empty service would never report a last sharer and the alert would stay open. A second
    // service is refused while one is running. A refused service is destroyed on return, since
    // this method owns it.
    if (!m_ui || !service || service->sharersCount() == 0 || m_shareService)
        return;
    Ui::PreviewViewController& u = *m_ui;
    m_shareService = std::move(service);
    m_shareService->setDelegate(this);
    m_shareErrorInfo = QStringLiteral("");
    // Reset before share(), because a run that ends at once sets it to true again.
    m_shareClosing = false;
    u.m_alertTitleLabel->setText(QString());
    u.m_alertView->setHiddenView(false);
    u.m_alertProgressView->setProgress(0);
    m_bAnimating = true;
    u.m_previewView->cancelPendingSingleTap();
    addNamedAnimation(u.m_alertContentView, RVAnimation::popoverAnimation(), QStringLiteral("popover"));
    // Comes last because the service may report back from inside this call, and the alert, the
    // delegate and the flags must be ready by then.
    m_shareService->share();
}

void PreviewViewController::ShortcutSharerServiceDidBeginSharing(ShortcutSharerService*, PLVSharer* sharer)
{
    if (!m_ui)
        return;
    QString text = fnd::localized(QStringLiteral("Image is sharing to %@..."));
    // The text uses the "%@" placeholder, which QString::arg does not know, so it is replaced by
    // hand. A sharer titled "Mail" gives "Image is sharing to Mail...".
    text.replace(QLatin1String("%@"), sharer->sharerTitle());
    m_ui->m_alertTitleLabel->setText(text);
}

void PreviewViewController::ShortcutSharerServiceDidFinished(ShortcutSharerService* service, PLVSharer* sharer,
                                                             int status, const fnd::Error& error,
                                                             bool shouldTerminate, int index)
{
    // Reports from a service other than the current one are ignored, so they cannot move the
    // progress or close the alert of a newer run.
    if (!m_ui || service != m_shareService.get())
        return;
    // Builds one comma-separated list, such as "Mail,Notes", which shareAlertClosed puts into its
    // message.
    const auto addFailed = [this](const QString& title) {
        if (!m_shareErrorInfo.isEmpty())
            m_shareErrorInfo += QLatin1Char(',');
        m_shareErrorInfo += title;
    };
    if (status == ShortcutShareStatusFailed) {
        addFailed(sharer->sharerTitle());
        qWarning().noquote() << error.localizedDescription;
    }
    const int count = service->sharersCount();
    // index counts from 0, so with three services the bar goes to 1/3, 2/3 and 1. count is not 0,
    // because a service without sharers is refused at the start.
    m_ui->m_alertProgressView->setProgress(float(index + 1) / float(count));
    if (index + 1 == count || shouldTerminate) {
        // A run stopped by a failure (offline, say) ends here too: the services it never reached
        // were not posted to either.
        if (shouldTerminate) {
            // With five services and a stop at index 1, the titles at 2, 3 and 4 are added. The
            // one at index 1 was added above if its status was a failure.
            for (int i = index + 1; i < count; ++i)
                addFailed(service->sharerArray().at(i)->sharerTitle());
        }
        // Set without testing it first: the alert may still be popping up, and the close has to go
        // ahead all the same.
        m_bAnimating = true;
        closeShareAlert();
    }
}

void PreviewViewController::closeShareAlert()
{
    // Makes cancelShare ignore further presses and keeps a late end of "popover" from releasing
    // m_bAnimating while the alert closes.
    m_shareClosing = true;
    addNamedAnimation(m_ui->m_alertContentView, RVAnimation::zoomOutAnimation(), QStringLiteral("zoomOut2"));
}

// Runs when "zoomOut2" ends, for finished and cancelled runs alike, and puts the share state back
// so that a new run can be accepted.
void PreviewViewController::shareAlertClosed()
{
    Ui::PreviewViewController& u = *m_ui;
    u.m_alertContentView->layer()->removeAnimationForKey(QStringLiteral("zoomOut2"));
    u.m_alertView->setHiddenView(true);
    if (!m_shareErrorInfo.isEmpty()) {
        QString message = fnd::localized(QStringLiteral(
            "An error occurred while sharing at (%@), if you can't deal with it, you can try to login these SNS again."));
        message.replace(QLatin1String("%@"), m_shareErrorInfo);
        auto* alert = new ui::AlertView(fnd::localized(QStringLiteral("Error")), message, nullptr,
                                        fnd::localized(QStringLiteral("OK")));
        alert->show();
    }
    m_shareErrorInfo = QString();
    // The service is destroyed here and not in its finish report, where it would still be on the
    // call stack. A null pointer also lets the next run start.
    m_shareService.reset();
    m_shareClosing = false;
    m_bAnimating = false;
}

// ---------------------------------------------------------------------------------------------
// Crop

void PreviewViewController::loadEditing()
{
    if (!m_ui)
        return;
    ui::ImageView* cv = m_ui->m_clipPreviewView;
    ClipMaskView* mask = m_ui->m_maskView;
    cv->setImage(m_editingImage);
    if (!drawable(m_editingImage, cv))
        return;
    const CropFit f = cropFit(m_editingImage, cv);
    // With a > c the picture fills the width and is centred between bands above and below;
    // otherwise it fills the height. 1500 x 429 in 300 x 400 gives the rectangle (0, 157.1, 300,
    // 85.8).
    const QRectF maxRect = f.a > f.c ? QRectF(0, (f.viewH - f.g) / 2, f.e, f.g) : QRectF((f.viewW - f.e) / 2, 0, f.e, f.g);
    const double iw = m_editingImage.size().width(), ih = m_editingImage.size().height();
    // 100 image pixels, never below 36 points, and never more than the image shows: on a very
    // wide panorama 36 points can be taller than the whole picture.
    const double minW = std::min(std::max(36.0, f.e * 100 / iw), f.e);
    // For 3000 x 300 in a 300 x 400 view g is 30, and 100 pixels come to 10 points. That is raised
    // to 36 and then capped at 30, the full height of the picture.
    const double minH = std::min(std::max(36.0, f.g * 100 / ih), f.g);
    // The limits are set before the rectangle they bound, so the new selection goes with the new
    // picture's limits and not with those of the last one.
    mask->setMaxRect(maxRect);
    mask->setMinSize(QSizeF(minW, minH));
    mask->setClipRect(maxRect);
}

// Replaces m_editingImage with the part under the mask. If nothing can be drawn or the cut comes
// out empty, the working picture stays as it was.
void PreviewViewController::clipImage()
{
    if (!m_ui)
        return;
    ui::ImageView* cv = m_ui->m_clipPreviewView;
    if (!drawable(m_editingImage, cv))
        return;
    const CropFit f = cropFit(m_editingImage, cv);
    const QRectF crop = m_ui->m_maskView->clipRect();
    // The crop rectangle in image pixels, rounded to whole pixels and kept inside the image, so
    // the untouched maximum rectangle gives back the whole picture and no cut has an empty edge.
    const int outW = int(std::lround(f.k * crop.width()));
    const int outH = int(std::lround(f.k * crop.height()));
    // The mask works in view coordinates, so the band beside the fitted picture is subtracted
    // before scaling. For 1500 x 429 in 300 x 400, a rectangle at (30, 157.1) of 100 x 50 gives ox
    // = 150, oy = 0 and a size of 500 x 250.
    const int ox = int(std::lround(f.k * (crop.x() - (f.viewW - f.e) / 2)));
    const int oy = int(std::lround(f.k * (crop.y() - (f.viewH - f.g) / 2)));
    // The user picks the rectangle on the picture as displayed, so the pixels must be turned the
    // same way before the offsets apply.
    const QImage source = m_editingImage.upright();
    // Offset and size are rounded separately and can together reach a pixel past the edge; the
    // intersection takes that off.
    const QRect out = QRect(ox, oy, outW, outH).intersected(source.rect());
    if (out.isEmpty())
        return;
    QImage bitmap(out.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content, so it is cleared before painting.
    bitmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the bitmap is handed on, since an image should
        // not be copied while a painter is still active on it.
        QPainter p(&bitmap);
        // Drawing the whole source shifted by the negative offset puts the corner of the cut at
        // (0, 0); the rest falls outside the bitmap.
        p.drawImage(-out.topLeft(), source);
    }
    m_editingImage = fnd::Image(bitmap);
}

// ---------------------------------------------------------------------------------------------
// Animation ends

void PreviewViewController::animationDidStopFinished(ui::Animation* anim, bool)
{
    if (!m_ui)
        return;
    Ui::PreviewViewController& u = *m_ui;
    // The name set by addNamedAnimation selects the clean-up. An animation with another name, or
    // none, changes nothing.
    const QString name = anim->valueForKey(kName).toString();
    if (name == QLatin1String("fadeIn")) {
        m_bAnimating = false;
        u.m_topBarContentView->layer()->removeAnimationForKey(name);
        u.m_bottomBarContentView->layer()->removeAnimationForKey(name);
    } else if (name == QLatin1String("fadeOut")) {
        m_bAnimating = false;
        // Hiding comes before the removal, so the bars stay out of sight once the fade no longer
        // acts on them.
        u.m_topBarContentView->setHiddenView(true);
        u.m_bottomBarContentView->setHiddenView(true);
        u.m_topBarContentView->layer()->removeAnimationForKey(name);
        u.m_bottomBarContentView->layer()->removeAnimationForKey(name);
    } else if (name == QLatin1String("popover")) {
        // The share alert may already be closing (a run that ended at once).
        if (!m_shareClosing)
            m_bAnimating = false;
    } else if (name == QLatin1String("zoomOut2")) {
        // Also releases m_bAnimating, after the service has been destroyed.
        shareAlertClosed();
    } else if (name == QLatin1String("zoomOut1")) {
        u.m_exportSelContentView->layer()->removeAnimationForKey(name);
        // Hidden only now, so the panel remains visible for the whole closing animation that
        // closeExportPanel started.
        u.m_exportSelView->setHiddenView(true);
        m_bAnimating = false;
    }
}
