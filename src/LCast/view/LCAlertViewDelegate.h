#pragma once
// What the promotion views tell their host, and the alert types of their display records and
// click reports.
#include "LCast/data/LCastAppAdDO.h"

#include <QList>
#include <QObject>
#include <variant>

inline constexpr const char* kLCAlertTypeNormal = "1";
inline constexpr const char* kLCAlertTypeImage = "2";
inline constexpr const char* kLCAlertTypeIcon = "3";

// The content a view has loaded: the icon list (icon switch), the image promotion (image panel)
// or the promoted app (normal alert).
using LCAlertAppInfo = std::variant<QList<LCastAPPIconAdDO>, LCastAppImageAdDO, LCastAppAdDO>;

class LCAlertViewDelegate {
public:
    virtual ~LCAlertViewDelegate() = default;
    // Optional: the view has its content and shows it.
    virtual void normalAlertViewDidLoadWithAppInfo(QObject* view, const LCAlertAppInfo& info)
    {
        Q_UNUSED(view);
        Q_UNUSED(info);
    }
};
