/*
 * Provides the one shared device object and derives its identifier on first request, then keeps it
 * in memory.
 */
#include "ui/Device.h"

#include "foundation/Defaults.h"

#include <QCryptographicHash>
#include <QSysInfo>
#include <QUuid>

namespace ui {

Device& Device::currentDevice()
{
    static Device device;
    return device;
}

QString Device::uniqueIdentifier() const
{
    if (!m_identifier.isEmpty())
        return m_identifier;
    QByteArray seed = QSysInfo::machineUniqueId();
    if (seed.isEmpty()) {
        static const QString key = QStringLiteral("Device_UniqueIdentifierSeed");
        fnd::Defaults& d = fnd::Defaults::standard();
        if (d.stringForKey(key).isEmpty()) {
            // Stored and synchronized before use, so that later runs hash the same random seed and
            // get the same identifier.
            d.setValue(key, QUuid::createUuid().toString(QUuid::WithoutBraces));
            d.synchronize();
        }
        seed = d.stringForKey(key).toLatin1();
    }
    // Hashed, so the machine's own id does not leave the machine as it is.
    m_identifier = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex());
    return m_identifier;
}

} // namespace ui
