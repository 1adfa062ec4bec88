/*
 * Each start gives the one instance, created at first use and never deleted, a new address and
 * presenter before its check begins.
 */
#include "OtherService.h"

OtherService::OtherService() : UpdateNoticeBase(QString::fromLatin1(kCheckTimesKey), QStringLiteral("other")) {}

OtherService* OtherService::shareOtherService()
{
    static OtherService* instance = new OtherService;
    return instance;
}

void OtherService::initAndCheckUpdateWithUpdateURL(const QString& url, ui::ViewController* root)
{
    OtherService* o = shareOtherService();
    o->setUp(url, root);
    o->checkForUpdate();
}
