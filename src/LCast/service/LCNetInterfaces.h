#pragma once
// The interface tables that the promotion library reads the device's hardware address from.
// Slot i of the four tables describes one interface; at most 32 are kept.
//
// The system's interface list comes from QNetworkInterface; tests replace it with a list of
// their own (setInterfaceLister), so the choice can be checked on any machine.
#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>

inline constexpr int kLCMaxAddrs = 32;

// One interface as the system reports it.
struct LCNetInterface {
    QString name;              // "en0", "pdp_ip0", "lo0", ...
    bool up = false;
    QList<QHostAddress> addresses;
    QByteArray hardwareAddress; // the link-level address bytes (6 for Ethernet and Wi-Fi), or none
};

// The process-wide tables.
extern QString if_names[kLCMaxAddrs];
extern QString ip_names[kLCMaxAddrs];
extern quint32 ip_addrs[kLCMaxAddrs];
extern QString hw_addrs[kLCMaxAddrs];
extern int nextAddr;

// Clears the four tables.
void InitAddresses();
// Fills names, dotted IPv4 texts and addresses of the interfaces that are up, one slot per
// interface (its first IPv4 address), from slot 0.
void GetIPAddresses();
// Fills the hardware address texts ("%02X:%02X:%02X:%02X:%02X:%02X") of the interfaces found by
// GetIPAddresses.
void GetHWAddresses();

// Replaces the source of the interface list; an empty function restores the system's.
void setInterfaceLister(std::function<QList<LCNetInterface>()> lister);
