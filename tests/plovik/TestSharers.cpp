/*
 * Registers four test sharers, each with a parent class and a function that sets flags on its
 * class record, which decide whether a sharer needs a login, a connection or neither.
 */
#include "TestSharers.h"

PLV_DEFINE_SHARER_CLASS(PLVTestService, PLVSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Test");
    c.titleIsLocalized = false;
    c.canShareURL = c.canShareText = c.canShareImage = true;
    c.requiresAuthentication = true;
    c.shareRequiresInternetConnection = true;
    c.haveUserInfo = true;
    c.canFollow = true;
})

PLV_DEFINE_SHARER_CLASS(PLVLoginFirst, PLVTestService, [](PLVSharerClass& c) {
    c.skipWithAuthorizingFailed = false;
    c.haveUserInfo = false;
    c.canFollow = false;
})

PLV_DEFINE_SHARER_CLASS(PLVNoRows, PLVSharer, [](PLVSharerClass& c) {
    // Needs a login but has no rows to ask for it.
    c.requiresAuthentication = true;
    c.authorizationFormFields.clear();
})

PLV_DEFINE_SHARER_CLASS(PLVOfflineCapable, PLVTestService, [](PLVSharerClass& c) {
    c.requiresAuthentication = false;
    c.canShareOffline = true;
})
