#pragma once
// Receives the mixi client's result of one photo post and passes it to the sharer that made it:
// success as sendDidFinish, failure as sendDidFailWithError with the client's error. It lives from
// the post until its result and then deletes itself; a sharer that is gone by then hears nothing.
#include "clients/mixi/MixiClient.h"

#include <QObject>
#include <QPointer>

class PLVMixi;

class PLVMixiResponse : public QObject, public mixi::RequestDelegate {
    Q_OBJECT
public:
    explicit PLVMixiResponse(PLVMixi* mixi);

    PLVMixi* mixi() const { return m_mixi; }
    void setMixi(PLVMixi* m) { m_mixi = m; }

    void mixiDidSuccessWithJson(mixi::Client* client, const QJsonValue& json) override;
    void mixiDidFailWithError(mixi::Client* client, const fnd::Error& error) override;

private:
    QPointer<PLVMixi> m_mixi;
};
