/*
 * Reports the network status from an override if one is set, else from Qt's network information.
 */
#include "foundation/Reachability.h"

#include <QNetworkInformation>

namespace fnd {

namespace {
std::optional<Reachability::Status>& forced() {
    static std::optional<Reachability::Status> s;
    return s;
}
} // namespace

Reachability::Status Reachability::internetStatus() {
    if (forced())
        return *forced();
    // The static makes the load happen once, at the first call without an override; a failed load
    // is remembered.
    static const bool loaded = QNetworkInformation::loadDefaultBackend();
    QNetworkInformation* info = loaded ? QNetworkInformation::instance() : nullptr;
    if (!info)
        return Status::Unknown;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return Status::NotReachable;
    case QNetworkInformation::Reachability::Unknown:
        return Status::Unknown;
    // Local and Site land here too, not just Online.
    default:
        return Status::Reachable;
    }
}

void Reachability::setOverride(std::optional<Status> status) { forced() = status; }

} // namespace fnd
