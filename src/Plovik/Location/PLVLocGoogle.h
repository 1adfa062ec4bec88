#pragma once
// The place search on Google's place-search web service: places near a position or matching a
// name, among a fixed list of place types.
//
// The service is reached over HTTPS at "<host>/maps/api/place/search/json"; the host is the
// setting "PLVLocGoogle/Host". The API key is the querier's `key`, given by its user before
// querying; it travels only in the HTTPS query.
#include "PLVLocQuerier.h"
#include "PLVServiceSettings.h"

class PLVLocGoogle : public PLVLocQuerier {
    Q_OBJECT
public:
    explicit PLVLocGoogle(QObject* parent = nullptr);

    QString key() const { return m_key; }
    void setKey(const QString& key) { m_key = key; }

    void queryByLocation(const PLVLocCoordinate& location) override;
    void queryByKeyword(const QString& keyword) override;

    // The fixed parameters: location, radius, sensor, key and the place types.
    void loadParameters();
    // Sends the request with the current parameters (cancelling the one in flight).
    void query();
    // The request's completion.
    void queryFinish(PLVRequest* request);

    // The service's address ("https://<host>/maps/api/place/search/json").
    static QUrl serviceURL();
    static PLVServiceSettings settings();
    // The place types asked for, joined by "|".
    static QString placeTypes();

    // What the service answered: its "status" (empty when the answer is no JSON object or has
    // none) and, for "OK", the places of its "results".
    struct Answer {
        QString status;
        QList<PLVLocItem> places;
    };
    static Answer readAnswer(const QByteArray& data);

private:
    void failWithText(const QString& text);
    QString m_key;
};
