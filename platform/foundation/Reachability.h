#pragma once
// Network reachability for a general internet connection. The answer comes from the system's
// network information (Qt's QNetworkInformation); tests can force it.
#include <optional>

namespace fnd {

class Reachability {
public:
    enum class Status { Unknown, NotReachable, Reachable };

    // What the system knows now; Unknown when it has no network information back end.
    static Status internetStatus();
    // Whether callers may go ahead: any status but NotReachable (an unknown state counts as
    // connected, so a machine without network information is not taken for offline).
    static bool connected() { return internetStatus() != Status::NotReachable; }
    // Forces the answer (tests: go offline); nullopt goes back to the system's.
    static void setOverride(std::optional<Status> status);
};

} // namespace fnd
