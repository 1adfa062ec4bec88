/*
 * Relays either result to the sharer if the QPointer still holds it, and calls deleteLater() on
 * both paths.
 */
#include "PLVMixiResponse.h"

#include "PLVMixi.h"

PLVMixiResponse::PLVMixiResponse(PLVMixi* mixi) : m_mixi(mixi) {}

void PLVMixiResponse::mixiDidSuccessWithJson(mixi::Client*, const QJsonValue&)
{
    if (m_mixi)
        m_mixi->sendDidFinish();
    deleteLater();
}

void PLVMixiResponse::mixiDidFailWithError(mixi::Client*, const fnd::Error& error)
{
    if (m_mixi)
        m_mixi->sendDidFailWithError(error, false, false);
    deleteLater();
}
