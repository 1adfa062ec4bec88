#pragma once
// One place found by a place search.
#include "foundation/Image.h"

#include <QString>

struct PLVLocCoordinate {
    double latitude = 0;
    double longitude = 0;
};

class PLVLocItem {
public:
    // The place's position in the answer, from 0.
    quint64 no = 0;
    QString name;
    QString address;
    PLVLocCoordinate location;
    QString iconURL;
    // Not filled by the Google querier.
    QString keyword;
    float distance = 0;
    qint32 distanceUnit = 0;
    QString category;
    fnd::Image icon;
};
