// Reachability on this machine (headless, often without any network information back end) and
// forced by tests.
#include "foundation/Reachability.h"

#include <QNetworkInformation>
#include <gtest/gtest.h>

using fnd::Reachability;
using Status = Reachability::Status;

TEST(Reachability, WithoutAnOverrideAnswersWhatTheSystemKnows)
{
    Reachability::setOverride(std::nullopt);
    const Status status = Reachability::internetStatus();
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info) {
        // No back end (no NetworkManager, as on a headless machine): unknown, which callers take
        // as connected.
        EXPECT_EQ(status, Status::Unknown);
        EXPECT_TRUE(Reachability::connected());
    } else {
        const bool offline = info->reachability() == QNetworkInformation::Reachability::Disconnected;
        EXPECT_EQ(status == Status::NotReachable, offline) << info->backendName().toStdString();
        EXPECT_EQ(Reachability::connected(), !offline);
    }
}

TEST(Reachability, AnOverrideIsAnsweredUntilItIsLifted)
{
    Reachability::setOverride(std::nullopt);
    const Status system = Reachability::internetStatus();
    const struct {
        Status forced;
        bool connected;
    } cases[] = {{Status::NotReachable, false}, {Status::Unknown, true}, {Status::Reachable, true}};
    for (const auto& c : cases) {
        Reachability::setOverride(c.forced);
        EXPECT_EQ(Reachability::internetStatus(), c.forced);
        EXPECT_EQ(Reachability::connected(), c.connected) << int(c.forced);
    }
    Reachability::setOverride(std::nullopt);
    EXPECT_EQ(Reachability::internetStatus(), system);
}
