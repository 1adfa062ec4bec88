#pragma once
// The device the app runs on: its interface idiom and its unique identifier. The simulated phone
// is a phone; tests may make it a pad.
#include <QString>

namespace ui {

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

class Device {
public:
    static Device& currentDevice();

    UserInterfaceIdiom userInterfaceIdiom() const { return m_idiom; }
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { m_idiom = idiom; }

    // A stable identifier of this machine: its system id as 40 hex digits, or, where the system
    // has none, a random one kept in the defaults store.
    QString uniqueIdentifier() const;

private:
    Device() = default;
    UserInterfaceIdiom m_idiom = UserInterfaceIdiom::Phone;
    mutable QString m_identifier;
};

} // namespace ui
