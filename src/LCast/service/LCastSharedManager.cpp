/*
 * Creates the shared instance on first use and finds the device's hardware address by walking the
 * interface tables.
 */
#include "LCast/service/LCastSharedManager.h"

#include "LCast/service/LCNetInterfaces.h"

#include <QHostAddress>
#include <mutex>

LCastSharedManager* LCastSharedManager::sharedManager()
{
    static std::mutex lock;
    static LCastSharedManager* instance = nullptr;
    // Keeps two threads from both finding no instance and creating one each.
    std::lock_guard guard(lock);
    if (!instance)
        instance = new LCastSharedManager;
    return instance;
}

QString LCastSharedManager::deviceMac()
{
    if (!m_deviceMac.isEmpty())
        return m_deviceMac;
    InitAddresses();
    GetIPAddresses();
    GetHWAddresses();
    const quint32 loopback = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
    for (int i = 0; i < kLCMaxAddrs; ++i) {
        // The tables are filled from the front, so the first empty name ends the search.
        if (ip_names[i].isEmpty())
            break;
        if (ip_addrs[i] == loopback || !if_names[i].startsWith(QLatin1String("en")))
            continue;
        m_deviceMac = hw_addrs[i];
        break;
    }
    return m_deviceMac;
}
