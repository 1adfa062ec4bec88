/*
 * Fills process-wide tables in which one index describes one network interface. GetIPAddresses
 * picks the interfaces and sets their names and addresses; GetHWAddresses then finds its slots by
 * those names, so it has to run second. Each of them asks for the interface list anew, from the
 * replacement function if one is set and from Qt otherwise.
 */
#include "LCast/service/LCNetInterfaces.h"

#include <QNetworkInterface>

QString if_names[kLCMaxAddrs];
QString ip_names[kLCMaxAddrs];
quint32 ip_addrs[kLCMaxAddrs];
QString hw_addrs[kLCMaxAddrs];
int nextAddr = 0;

namespace {
std::function<QList<LCNetInterface>()>& lister()
{
    static std::function<QList<LCNetInterface>()> l;
    return l;
}

QList<LCNetInterface> systemInterfaces()
{
    QList<LCNetInterface> out;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : all) {
        LCNetInterface n;
        n.name = i.name();
        n.up = i.flags().testFlag(QNetworkInterface::IsUp);
        for (const QNetworkAddressEntry& e : i.addressEntries())
            n.addresses << e.ip();
        // "02:1A:FF" would give the bytes 2, 26 and 255. One part that is not a hex number up to
        // 255 empties the whole address, and GetHWAddresses then skips the interface.
        const QStringList bytes = i.hardwareAddress().split(QLatin1Char(':'), Qt::SkipEmptyParts);
        for (const QString& b : bytes) {
            bool ok = false;
            const uint v = b.toUInt(&ok, 16);
            if (!ok || v > 255) {
                n.hardwareAddress.clear();
                break;
            }
            n.hardwareAddress.append(char(v));
        }
        out << n;
    }
    return out;
}

QList<LCNetInterface> interfaces() { return lister() ? lister()() : systemInterfaces(); }
} // namespace

void setInterfaceLister(std::function<QList<LCNetInterface>()> l) { lister() = std::move(l); }

void InitAddresses()
{
    for (int i = 0; i < kLCMaxAddrs; ++i) {
        if_names[i].clear();
        ip_names[i].clear();
        ip_addrs[i] = 0;
        hw_addrs[i].clear();
    }
    nextAddr = 0;
}

void GetIPAddresses()
{
    // Leaves hw_addrs as it was, so older hardware texts stay until GetHWAddresses or
    // InitAddresses clears them.
    for (int i = 0; i < kLCMaxAddrs; ++i) {
        if_names[i].clear();
        ip_names[i].clear();
        ip_addrs[i] = 0;
    }
    nextAddr = 0;
    QString previous;
    for (const LCNetInterface& itf : interfaces()) {
        // Cuts an alias suffix: "en0:1" counts as "en0".
        const QString name = itf.name.section(QLatin1Char(':'), 0, 0);
        for (const QHostAddress& a : itf.addresses) {
            if (a.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // Only the first IPv4 address of an interface counts.
            if (name == previous)
                continue;
            // Set before the test for up, so when the first address belongs to an interface that
            // is down, the following ones of that name are passed over too. Only the last name is
            // remembered, so this relies on equal names being adjacent.
            previous = name;
            if (!itf.up || nextAddr >= kLCMaxAddrs)
                continue;
            if_names[nextAddr] = name;
            ip_names[nextAddr] = a.toString();
            ip_addrs[nextAddr] = a.toIPv4Address();
            ++nextAddr;
        }
    }
}

void GetHWAddresses()
{
    for (int i = 0; i < kLCMaxAddrs; ++i)
        hw_addrs[i].clear();
    for (const LCNetInterface& itf : interfaces()) {
        // The format below reads exactly six bytes.
        if (itf.hardwareAddress.size() != 6)
            continue;
        const QString name = itf.name.section(QLatin1Char(':'), 0, 0);
        // Unsigned, so that a byte such as 0xA4 prints as "A4" and is not sign-extended.
        const auto* b = reinterpret_cast<const unsigned char*>(itf.hardwareAddress.constData());
        const QString text = QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
        // Takes the first slot of that name that has no text yet; an interface without a slot is
        // left out.
        for (int i = 0; i < kLCMaxAddrs; ++i)
            if (if_names[i] == name && hw_addrs[i].isEmpty()) {
                hw_addrs[i] = text;
                break;
            }
    }
}
