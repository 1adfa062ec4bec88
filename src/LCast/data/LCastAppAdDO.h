#pragma once
// The records the facade makes from the promotion server's start answer and hands to the
// promotion views: a promoted app, its icon and image promotions, and the update notice.
#include <QString>

// A promoted app. `minNumber` and `maxNumber` bound its range (minNumber, maxNumber] in the
// weighted pick; a weight of 0 gives an empty range.
struct LCastAppAdDO {
    QString appID;
    QString appName;
    QString appDesc;
    QString appAddress;  // store page
    QString appLocalUrl; // opens the app when it is installed
    QString appVersion;
    QString appWeight;   // decimal text
    int minNumber = 0;
    int maxNumber = 0;
};

// An icon promotion (the icon switch).
struct LCastAPPIconAdDO {
    LCastAppAdDO normaAppDO;
    QString smallIconUrl;
};

// An image promotion (the image panel).
struct LCastAppImageAdDO {
    LCastAppAdDO normaAppDO;
    QString bigIconUrl;
};

// The update notice of the start answer.
struct LCastUpdateAppDO {
    QString updateVersion;
    QString updateDesc;
    QString updateAddress;
};
