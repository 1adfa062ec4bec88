#include "PLVSharer.h"

#include "PLV.h"
#include "PLVActivityIndicator.h"
#include "PLVFormController.h"
#include "PLVRequest.h"
#include "foundation/Defaults.h"
#include "foundation/PropertyList.h"
#include "ui/AlertView.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>

// ---- Class descriptions ---------------------------------------------------------------------

namespace {
QHash<QString, const PLVSharerClass*>& registry()
{
    static QHash<QString, const PLVSharerClass*> r;
    return r;
}
} // namespace

void PLVSharerRegistry::registerClass(const PLVSharerClass* description)
{
    if (description)
        registry().insert(description->className, description);
}

const PLVSharerClass* PLVSharerRegistry::classNamed(const QString& className)
{
    return registry().value(className, nullptr);
}

QStringList PLVSharerRegistry::classNames()
{
    QStringList names = registry().keys();
    names.sort();
    return names;
}

QString PLVSharerClass::sharerTitle() const
{
    if (title.isNull())
        return QString();
    return titleIsLocalized ? PLVLocalizedString(title) : title;
}

bool PLVSharerClass::canShareType(int type) const
{
    switch (type) {
    case PLVItemShareTypeURL:
        return canShareURL;
    case PLVItemShareTypeText:
        return canShareText;
    case PLVItemShareTypeImage:
        return canShareImage;
    case PLVItemShareTypeFile:
        return canShareFile;
    default:
        return false;
    }
}

bool PLVSharerClass::canShare() const
{
    return canShareTest ? canShareTest() : fnd::Defaults::standard().boolForKey(canShareKey());
}

void PLVSharerClass::setCanShare(bool on) const { fnd::Defaults::standard().setValue(canShareKey(), on); }

bool PLVSharerClass::isFollow() const { return fnd::Defaults::standard().boolForKey(isFollowKey()); }

QString PLVSharerClass::userInfoPath() const { return userInfoFile().path(); }

fnd::StateFile PLVSharerClass::userInfoFile() const
{
    return fnd::StateFile(PLV::applicationHomeDirectory(),
                          QStringLiteral("Documents/UserInfo/") + sharerId() + QStringLiteral(".plist"));
}

PLVSharer* PLVSharerClass::sharer(QObject* parent) const { return make ? make(parent) : nullptr; }

PLVSharer* PLVSharerClass::shareItem(const PLVItem& item, QObject* parent) const
{
    PLVSharer* s = sharer(parent);
    if (s) {
        s->setItem(item);
        s->share();
    }
    return s;
}

PLVSharer* PLVSharerClass::shareURL(const QUrl& url, const QString& title, QObject* parent) const
{
    return shareItem(PLVItem::URL(url, title), parent);
}

PLVSharer* PLVSharerClass::shareImage(const fnd::Image& image, const QString& title, QObject* parent) const
{
    return shareItem(PLVItem::image(image, title), parent);
}

PLVSharer* PLVSharerClass::shareText(const QString& text, QObject* parent) const
{
    return shareItem(PLVItem::text(text), parent);
}

PLVSharer* PLVSharerClass::shareFile(const QByteArray& data, const QString& filename, const QString& mimeType,
                                     const QString& title, QObject* parent) const
{
    return shareItem(PLVItem::file(data, filename, mimeType, title), parent);
}

const PLVSharerClass& PLVSharer::staticSharerClass()
{
    static const PLVSharerClass* c = [] {
        auto* d = new PLVSharerClass;
        d->className = QStringLiteral("PLVSharer");
        d->authorizationFormFields = {
            PLVFormFieldSettings::label(QStringLiteral("Username"), QStringLiteral("username"), PLVFieldText),
            PLVFormFieldSettings::label(QStringLiteral("Password"), QStringLiteral("password"), PLVFieldPassword)};
        d->make = [](QObject* parent) -> PLVSharer* { return new PLVSharer(parent); };
        PLVSharerRegistry::registerClass(d);
        return d;
    }();
    return *c;
}

// ---- Instance -------------------------------------------------------------------------------

PLVSharer::PLVSharer(QObject* parent) : ui::NavigationController(nullptr, parent)
{
    setKeptAfterDismissal(true);
    setNavigationBarHidden(true);
    PLV::applyModalStyles(this);
}

PLVSharer::~PLVSharer()
{
    if (m_request)
        m_request->cancel();
}

void PLVSharer::setPendingForm(PLVFormController* f) { m_pendingForm = f; }

void PLVSharer::setRequest(PLVRequest* r)
{
    if (m_request.get() == r)
        return;
    if (m_request)
        m_request->cancel();
    m_request.reset(r);
    if (r)
        r->setParent(nullptr);
}

void PLVSharer::viewDidDisappear(bool animated)
{
    ui::NavigationController::viewDidDisappear(animated);
    PLV::currentHelper()->viewWasDismissed(this);
}

// The share road.

void PLVSharer::share()
{
    if (isAuthorized()) {
        show();
        return;
    }
    continueAfterForm();
}

void PLVSharer::continueAfterForm()
{
    // Not authorised: fail, or ask for the login and share once it is done.
    if (sharerClass().skipWithAuthorizingFailed) {
        sendDidFailWithError(PLV::error(PLVLocalizedString(QStringLiteral("Could not authenticate you. Please relogin."))),
                             false);
        return;
    }
    promptAuthorization();
    m_pendingAction = PLVPendingActionShare;
}

void PLVSharer::show()
{
    const QList<PLVFormFieldSettings> rows = shareFormFieldsForType(m_item.shareType());
    if (rows.isEmpty()) {
        tryToSend();
        return;
    }
    auto* form = new PLVCustomFormController(ui::TableViewStyle::Grouped, QString(),
                                             PLVLocalizedString(QStringLiteral("Send to %@"), {sharerTitle()}));
    form->addSection(rows, QString(),
                     m_item.URL().isEmpty() ? QString() : QString::fromUtf8(m_item.URL().toEncoded()));
    form->setDelegate(this);
    form->setValidateSelector([this](PLVFormController* f) { shareFormValidate(f); });
    form->setSaveSelector([this](PLVFormController* f) { shareFormSave(f); });
    form->setCancelSelector([this](PLVFormController* f) { shareFormCancel(f); });
    pushViewController(form, false);
    setTitle(sharerTitle());
    showForShare();
}

bool PLVSharer::showForShare()
{
    shareScreenDone();
    fnd::Error refused;
    if (!PLV::currentHelper()->showViewController(this, &refused)) {
        sendDidFailWithError(refused);
        return false;
    }
    auto* guard = new QObject(this);
    m_shareScreenGuard = guard;
    const auto gone = [this, guard](QObject* screen) {
        if (screen != this || m_shareScreenGuard != guard)
            return;
        shareScreenDone();
        sendDidCancel();
    };
    connect(PLV::currentHelper(), &PLV::screenDropped, guard, gone);
    connect(PLV::currentHelper(), &PLV::screenDisplaced, guard, gone);
    return true;
}

void PLVSharer::shareScreenDone()
{
    if (m_shareScreenGuard)
        m_shareScreenGuard->deleteLater();
    m_shareScreenGuard = nullptr;
}

bool PLVSharer::tryToSend()
{
    const PLVSharerClass& c = sharerClass();
    if (!c.shareRequiresInternetConnection || PLV::connected())
        return send();
    if (c.canShareOffline && PLV::addToOfflineQueue(m_item, c.sharerId()))
        return true;
    sendDidFailWithError(PLV::error(PLVLocalizedString(QStringLiteral("You must be online in order to share with %@"),
                                                       {sharerTitle()})),
                         false, true);
    return false;
}

bool PLVSharer::send() { return false; }

bool PLVSharer::validateItem()
{
    switch (m_item.shareType()) {
    case PLVItemShareTypeURL:
        return !m_item.URL().isEmpty();
    case PLVItemShareTypeText:
        return !m_item.text().isNull();
    case PLVItemShareTypeImage:
        if (m_item.image().isNull() && !m_item.imagePath().isEmpty()) {
            QFile file(m_item.imagePath());
            if (file.open(QIODevice::ReadOnly))
                m_item.setImage(fnd::Image::fromData(file.readAll()));
        }
        if (!m_item.image().isNull())
            return true;
        m_lastError = PLV::error(PLVLocalizedString(QStringLiteral("Failed to find the image you want to share")));
        return false;
    case PLVItemShareTypeFile:
        return !m_item.data().isNull();
    default:
        return false;
    }
}

bool PLVSharer::validateItemWithTitle()
{
    if (!PLVSharer::validateItem())
        return false;
    const qint32 type = m_item.shareType();
    if ((type == PLVItemShareTypeImage || type == PLVItemShareTypeFile) && m_item.title().isNull()) {
        m_lastError = PLV::error(PLVLocalizedString(QStringLiteral("Error message to share")));
        return false;
    }
    return true;
}

// Login and logout.

bool PLVSharer::isAuthorized()
{
    const PLVSharerClass& c = sharerClass();
    if (!c.requiresAuthentication)
        return true;
    if (c.authorizationFormFields.isEmpty())
        return false;
    for (const PLVFormFieldSettings& row : c.authorizationFormFields)
        if (PLV::getAuthValueForKey(row.key(), c.sharerId()).isNull())
            return false;
    return resumeUserInfo();
}

void PLVSharer::authorize()
{
    if (!isAuthorized())
        promptAuthorization();
}

void PLVSharer::promptAuthorization()
{
    if (sharerClass().shareRequiresInternetConnection && !PLV::connected()) {
        auto* alert = new ui::AlertView(PLVLocalizedString(QStringLiteral("Offline")),
                                        PLVLocalizedString(QStringLiteral("You must be online to login to %@"), {sharerTitle()}),
                                        nullptr, PLVLocalizedString(QStringLiteral("Close")));
        alert->show();
        return;
    }
    authorizationFormShow();
}

void PLVSharer::authorizationFormShow()
{
    const PLVSharerClass& c = sharerClass();
    auto* form = new PLVCustomFormController(ui::TableViewStyle::Grouped, PLVLocalizedString(QStringLiteral("Login")),
                                             PLVLocalizedString(QStringLiteral("Login")));
    form->addSection(c.authorizationFormFields, QString(), c.authorizationFormCaption);
    form->setDelegate(this);
    form->setValidateSelector([this](PLVFormController* f) { authorizationFormValidate(f); });
    form->setSaveSelector([this](PLVFormController* f) { authorizationFormSave(f); });
    form->setCancelSelector([this](PLVFormController* f) { authorizationFormCancel(f); });
    form->setAutoSelect(true);
    fnd::Error refused;
    if (!PLV::currentHelper()->showViewController(form, &refused)) {
        authorizDidFailWithError(refused);
        return;
    }
    // A login form that waited for its turn and was replaced by another screen, or that is up and
    // another screen displaces it, ends the login as its Cancel does.
    QPointer<PLVSharer> self(this);
    const auto gone = [self, form](QObject* screen) {
        if (self && (screen == form || screen == form->parentViewController()))
            self->authorizationFormCancel(form);
    };
    connect(PLV::currentHelper(), &PLV::screenDropped, form, gone);
    connect(PLV::currentHelper(), &PLV::screenDisplaced, form, gone);
    authorizDidStart();
}

void PLVSharer::authorizationFormValidate(PLVFormController*) {}

bool PLVSharer::authorizationFormSave(PLVFormController* form)
{
    if (!form)
        return false;
    const QVariantMap values = form->formValues();
    const QString id = sharerId();
    const QList<PLVFormFieldSettings> rows = form->rowsOfSection(0);
    for (const PLVFormFieldSettings& s : rows) {
        const QVariant v = values.value(s.key());
        if (!v.isValid())
            continue;
        fnd::Error e;
        if (!PLV::setAuthValue(v.toString(), s.key(), id, &e)) {
            // Half a login is no login: the rows already stored go again.
            for (const PLVFormFieldSettings& r : rows)
                PLV::removeAuthValueForKey(r.key(), id);
            m_lastError = notKeptError(e);
            authorizDidFailWithError(m_lastError);
            return false;
        }
    }
    return true;
}

QString PLVSharer::getAuthValueForKey(const QString& key) const { return PLV::getAuthValueForKey(key, sharerId()); }

fnd::Error PLVSharer::notKeptError(const fnd::Error& refused) const
{
    return PLV::error(PLVLocalizedString(QStringLiteral("The login to %@ could not be kept: %@"),
                                         {sharerTitle(), refused.localizedDescription}));
}

void PLVSharer::logout()
{
    const PLVSharerClass& c = sharerClass();
    for (const PLVFormFieldSettings& row : c.authorizationFormFields)
        PLV::removeAuthValueForKey(row.key(), c.sharerId());
    sharerDidLogout();
}

void PLVSharer::tryPendingAction()
{
    if (m_pendingAction == PLVPendingActionShare) {
        m_pendingAction = PLVPendingActionNone;
        share();
    }
}

// Share form hooks.

QList<PLVFormFieldSettings> PLVSharer::shareFormFieldsForType(int type)
{
    if (type == PLVItemShareTypeURL)
        return {PLVFormFieldSettings::label(PLVLocalizedString(QStringLiteral("Title")), QStringLiteral("title"),
                                            PLVFieldText, m_item.title())};
    return {};
}

void PLVSharer::shareFormValidate(PLVFormController* form)
{
    if (form)
        form->saveForm();
}

void PLVSharer::shareFormSave(PLVFormController* form)
{
    if (!form)
        return;
    shareScreenDone();
    const QVariantMap values = form->formValues();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() == QLatin1String("title"))
            m_item.setTitle(it.value().toString());
        else if (it.key() == QLatin1String("text"))
            m_item.setText(it.value().toString());
        else if (it.key() == QLatin1String("tags"))
            m_item.setTags(it.value().toString());
        else
            m_item.setCustomValue(it.value(), it.key());
    }
    if (isAuthorized()) {
        tryToSend();
        return;
    }
    continueAfterForm();
}

void PLVSharer::shareFormCancel(PLVFormController*)
{
    shareScreenDone();
    sendDidCancel();
}

void PLVSharer::authorizationFormCancel(PLVFormController* form)
{
    if (form && form == m_pendingForm) {
        // Its values are being checked with the service: the check ends with the form.
        m_pendingForm = nullptr;
        abandonFormCheck();
    }
    authorizDidCancel();
}

void PLVSharer::abandonFormCheck()
{
    setRequest(nullptr);
    if (PLVActivityIndicator* overlay = PLVActivityIndicator::existingIndicator())
        overlay->hide();
}

// Outcome reports.

void PLVSharer::dispatch(const std::function<bool(PLVSharerDelegate*)>& call)
{
    QPointer<PLVSharer> self(this);
    PLVSharerDelegate* d = m_shareDelegate.get();
    if (d && call(d))
        return;
    if (self)
        call(this);
}

void PLVSharer::sendDidStart()
{
    dispatch([this](PLVSharerDelegate* d) { return d->sharerStartedSending(this); });
}

bool PLVSharer::startSending(const std::function<bool()>& post)
{
    if (!validateItem()) {
        sendDidFailWithError(lastError());
        return false;
    }
    QPointer<PLVSharer> self(this);
    sendDidStart();
    return !self || post();
}

void PLVSharer::sendDidFinish()
{
    dispatch([this](PLVSharerDelegate* d) { return d->sharerFinishedSending(this); });
}

void PLVSharer::sendDidCancel()
{
    dispatch([this](PLVSharerDelegate* d) { return d->sharerCancelledSending(this); });
}

void PLVSharer::sendDidFailWithError(const fnd::Error& error, bool shouldRelogin, bool shouldStop)
{
    m_lastError = error;
    dispatch([&](PLVSharerDelegate* d) { return d->sharerFailedWithError(this, error, shouldRelogin, shouldStop); });
}

void PLVSharer::sendDidFailShouldRelogin()
{
    sendDidFailWithError(PLV::error(PLVLocalizedString(QStringLiteral("Could not authenticate you. Please relogin."))),
                         true, false);
}

void PLVSharer::authorizDidStart()
{
    QPointer<PLVSharer> self(this);
    dispatch([this](PLVSharerDelegate* d) { return d->sharerStartedAuthorizing(this); });
    if (self)
        tryPendingAction();
}

void PLVSharer::authorizDidFinish()
{
    dispatch([this](PLVSharerDelegate* d) { return d->sharerFinishedAuthorizing(this); });
}

void PLVSharer::authorizDidFailWithError(const fnd::Error& error)
{
    m_lastError = error;
    dispatch([&](PLVSharerDelegate* d) { return d->sharerAuthorizDidFailedWithError(this, error); });
}

void PLVSharer::authorizDidCancel()
{
    dispatch([this](PLVSharerDelegate* d) { return d->sharerCancelledAuthorizing(this); });
}

void PLVSharer::sharerDidLogout()
{
    dispatch([this](PLVSharerDelegate* d) { return d->sharerDidLogout(this); });
}

void PLVSharer::requestUserFriendsFinish(const QStringList& friends)
{
    if (PLVSharerDelegate* d = m_shareDelegate.get(); d && d != this)
        d->sharerFinishedGettingUsersFriends(this, friends);
}

void PLVSharer::requestUserFriendsDidFailWithError(const fnd::Error& error)
{
    if (PLVSharerDelegate* d = m_shareDelegate.get(); d && d != this)
        d->sharerRequestUsersFriendsFailedWithError(this, error);
}

// User record.

const PLVUser* PLVSharer::getUser()
{
    if (!sharerClass().haveUserInfo)
        return nullptr;
    if (!m_user)
        resumeUserInfo();
    return user();
}

bool PLVSharer::resumeUserInfo()
{
    if (!sharerClass().haveUserInfo || m_user)
        return true;
    const std::optional<QByteArray> bytes = sharerClass().userInfoFile().read();
    const QVariant record = bytes ? fnd::PropertyList::fromData(*bytes) : QVariant();
    if (record.typeId() != QMetaType::QVariantMap)
        return false;
    m_user = PLVUser::fromDictionary(record.toMap());
    return !m_user->userID().isEmpty();
}

void PLVSharer::userInfoSave()
{
    if (!sharerClass().haveUserInfo || !m_user)
        return;
    fnd::Error e;
    const std::optional<QByteArray> bytes =
        fnd::PropertyList::data(m_user->dictionaryRepresentation(), fnd::PropertyList::Format::XML, &e);
    if (!bytes || !sharerClass().userInfoFile().write(*bytes, &e))
        qWarning().noquote() << "PLVSharer: the user record of" << sharerId() << "was not written:" << e.localizedDescription;
}

void PLVSharer::userInfoClean()
{
    if (!sharerClass().haveUserInfo)
        return;
    m_user.reset();
    sharerClass().userInfoFile().remove();
}

// Follow switch.

void PLVSharer::follow()
{
    if (sharerClass().canFollow)
        fnd::Defaults::standard().setValue(sharerClass().isFollowKey(), true);
}

void PLVSharer::unfollow()
{
    if (sharerClass().canFollow)
        fnd::Defaults::standard().remove(sharerClass().isFollowKey());
}

void PLVSharer::pretendUnfollow()
{
    if (sharerClass().canFollow)
        fnd::Defaults::standard().remove(sharerClass().isFollowKey());
}

// Default feedback.

namespace {
void showAlert(const QString& title, const QString& message)
{
    auto* alert = new ui::AlertView(title, message, nullptr, PLVLocalizedString(QStringLiteral("Close")));
    alert->show();
}
} // namespace

bool PLVSharer::sharerStartedSending(PLVSharer* sharer)
{
    if (!sharer->quiet())
        PLVActivityIndicator::currentIndicator()->displayActivity(
            PLVLocalizedString(QStringLiteral("Saving to %@"), {sharer->sharerTitle()}));
    return true;
}

bool PLVSharer::sharerFinishedSending(PLVSharer* sharer)
{
    if (!sharer->quiet())
        PLVActivityIndicator::currentIndicator()->displayCompleted(PLVLocalizedString(QStringLiteral("Saved!")));
    return true;
}

bool PLVSharer::sharerFailedWithError(PLVSharer* sharer, const fnd::Error&, bool shouldRelogin, bool)
{
    if (PLVActivityIndicator* overlay = PLVActivityIndicator::existingIndicator())
        overlay->hide();
    const fnd::Error& last = sharer->lastError();
    showAlert(QStringLiteral("%1 %2").arg(sharer->sharerTitle(), PLVLocalizedString(QStringLiteral("Error"))),
              last.isNull() ? PLVLocalizedString(QStringLiteral("There was an error while sharing"))
                            : last.localizedDescription);
    if (shouldRelogin)
        sharer->promptAuthorization();
    return true;
}

bool PLVSharer::sharerCancelledSending(PLVSharer*)
{
    if (PLVActivityIndicator* overlay = PLVActivityIndicator::existingIndicator())
        overlay->hide();
    return true;
}

bool PLVSharer::sharerStartedAuthorizing(PLVSharer*) { return true; }

bool PLVSharer::sharerFinishedAuthorizing(PLVSharer*) { return true; }

bool PLVSharer::sharerAuthorizDidFailedWithError(PLVSharer* sharer, const fnd::Error&)
{
    if (PLVActivityIndicator* overlay = PLVActivityIndicator::existingIndicator())
        overlay->hide();
    const fnd::Error& last = sharer->lastError();
    showAlert(PLVLocalizedString(QStringLiteral("Error")),
              last.isNull() ? PLVLocalizedString(QStringLiteral("There was an error while authorizing"))
                            : last.localizedDescription);
    return true;
}

bool PLVSharer::sharerCancelledAuthorizing(PLVSharer*)
{
    if (PLVActivityIndicator* overlay = PLVActivityIndicator::existingIndicator())
        overlay->hide();
    return true;
}

bool PLVSharer::sharerDidLogout(PLVSharer*)
{
    PLVActivityIndicator::currentIndicator()->displayCompleted(QStringLiteral("Logout!"));
    return true;
}
