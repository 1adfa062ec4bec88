#pragma once
// The place search: a querier asks a place-search service for places near a position or matching
// a name and tells its delegate when it starts, fails or has the places.
//
// Contract:
// - Main thread only; answers arrive on the main event loop.
// - The delegate is not retained (a QObject delegate that is destroyed is no longer called); all
//   three callbacks are required.
// - At most one query is in flight: a new query cancels the one before it, so a delegate only ever
//   hears about the latest query. Every query that was not replaced ends in exactly one
//   queryDidFaildeWithError or finishedQuerying. Releasing the querier cancels its query silently.
#include "foundation/Error.h"
#include "PLVLocItem.h"
#include "ui/DelegateRef.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <limits>
#include <memory>
#include <optional>

class PLVRequest;
class PLVLocQuerier;

class PLVLocQuerierDelegate {
public:
    virtual ~PLVLocQuerierDelegate() = default;
    virtual void locQuerierStartedQuerying(PLVLocQuerier* querier) = 0;
    virtual void locQuerierQueryDidFaildeWithError(PLVLocQuerier* querier, const fnd::Error& error) = 0;
    // results: the places in the service's order; nullopt when nothing matched.
    virtual void locQuerierFinishedQueryingWithResults(PLVLocQuerier* querier,
                                                       const std::optional<QList<PLVLocItem>>& results) = 0;
};

class PLVLocQuerier : public QObject {
    Q_OBJECT
public:
    static constexpr quint64 kUnsetCount = std::numeric_limits<quint64>::max();
    static constexpr float kUnsetRadius = std::numeric_limits<float>::max();

    explicit PLVLocQuerier(QObject* parent = nullptr);
    ~PLVLocQuerier() override;

    PLVLocQuerierDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PLVLocQuerierDelegate* d) { m_delegate = d; }
    // Paging start and result limit (kUnsetCount when unset).
    quint64 beginPos() const { return m_beginPos; }
    void setBeginPos(quint64 p) { m_beginPos = p; }
    quint64 results() const { return m_results; }
    void setResults(quint64 r) { m_results = r; }
    // Search radius in metres for position queries (kUnsetRadius when unset).
    float radius() const { return m_radius; }
    void setRadius(float r) { m_radius = r; }
    bool hasRadius() const { return m_radius != kUnsetRadius; }

    // The base class queries nothing.
    virtual void queryByLocation(const PLVLocCoordinate& location) { Q_UNUSED(location); }
    virtual void queryByKeyword(const QString& keyword) { Q_UNUSED(keyword); }

    // The parameters of the next request (a null value removes the name).
    void setQueryParameterName(const QString& name, const QString& value);
    const QMap<QString, QString>& queryParameters() const { return m_parameters; }

    PLVRequest* request() const { return m_request.get(); }

protected:
    // Takes the request; the one before it is cancelled first.
    void setRequest(std::unique_ptr<PLVRequest> request);
    std::unique_ptr<PLVRequest> takeRequest();

    ui::DelegateRef<PLVLocQuerierDelegate> m_delegate;
    quint64 m_beginPos = kUnsetCount;
    float m_radius = kUnsetRadius;
    quint64 m_results = kUnsetCount;
    QMap<QString, QString> m_parameters;

private:
    std::unique_ptr<PLVRequest> m_request;
};
