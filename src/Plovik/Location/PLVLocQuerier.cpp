/*
 * Keeps the parameters for the next request and owns the one in flight, which is cancelled when it
 * is replaced or the querier is destroyed.
 */
#include "PLVLocQuerier.h"

#include "PLVRequest.h"

PLVLocQuerier::PLVLocQuerier(QObject* parent) : QObject(parent) {}

PLVLocQuerier::~PLVLocQuerier()
{
    if (m_request)
        m_request->cancel();
}

void PLVLocQuerier::setQueryParameterName(const QString& name, const QString& value)
{
    if (value.isNull())
        m_parameters.remove(name);
    else
        m_parameters.insert(name, value);
}

void PLVLocQuerier::setRequest(std::unique_ptr<PLVRequest> request)
{
    if (m_request)
        m_request->cancel();
    m_request = std::move(request);
}

std::unique_ptr<PLVRequest> PLVLocQuerier::takeRequest()
{
    // The move leaves m_request null, so a later setRequest or the destructor no longer cancels
    // it.
    return std::move(m_request);
}
