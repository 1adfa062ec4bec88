#pragma once
// The promotion library's shared state for the run: the device's hardware address, the server
// clock reference of the last start answer and whether requests go to the backup address.
#include <QDateTime>
#include <QString>

class LCastSharedManager {
public:
    static LCastSharedManager* sharedManager();

    // The hardware address of the first interface that is up, has an IPv4 address other than the
    // loopback and a name beginning with "en"; empty when there is none, and looked up again on
    // the next use.
    QString deviceMac();
    void setDeviceMac(const QString& mac) { m_deviceMac = mac; }

    QDateTime serverTime() const { return m_serverTime; }
    void setServerTime(const QDateTime& t) { m_serverTime = t; }
    QDateTime localTime() const { return m_localTime; }
    void setLocalTime(const QDateTime& t) { m_localTime = t; }

    bool shoudlUseBackUpUrl() const { return m_useBackup; }
    void setShoudlUseBackUpUrl(bool b) { m_useBackup = b; }

    LCastSharedManager(const LCastSharedManager&) = delete;
    LCastSharedManager& operator=(const LCastSharedManager&) = delete;

private:
    LCastSharedManager() = default;
    QString m_deviceMac;
    QDateTime m_serverTime, m_localTime;
    bool m_useBackup = false;
};
