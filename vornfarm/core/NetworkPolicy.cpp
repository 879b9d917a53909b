/*
 * Converts IPv4 addresses between text and a 32-bit number whose top byte is the first quad, and
 * decides from that number which addresses a socket may bind. Text is parsed first, so a name such
 * as "localhost" is refused before the loopback test or the interface flags count.
 */
#include "NetworkPolicy.h"

#include <QStringList>

#include <ifaddrs.h>
#include <net/if.h>

namespace vornfarm {

bool NetworkPolicy::parseDottedQuad(const QString& text, uint32_t* address)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    uint32_t value = 0;
    for (const QString& part : parts) {
        // Three characters at most, so toUInt() cannot overflow.
        if (part.isEmpty() || part.size() > 3)
            return false;
        // Checked by hand because toUInt() would also take a sign or surrounding spaces.
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        const uint32_t byte = part.toUInt();
        if (byte > 255)
            return false;
        value = (value << 8) | byte;
    }
    if (address)
        *address = value;
    return true;
}

bool NetworkPolicy::isLoopback(uint32_t address)
{
    return (address >> 24) == 127;
}

bool NetworkPolicy::isLoopbackText(const QString& text)
{
    uint32_t address = 0;
    return parseDottedQuad(text, &address) && isLoopback(address);
}

bool NetworkPolicy::onlyLoopbackInterfaces()
{
    ifaddrs* list = nullptr;
    // A failed query counts as a reachable network, which leaves only loopback addresses to bind.
    if (getifaddrs(&list) != 0)
        return false;
    bool onlyLoopback = true;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Interfaces that are down count too, as IFF_UP is not looked at.
        if (!(entry->ifa_flags & IFF_LOOPBACK)) {
            onlyLoopback = false;
            break;
        }
    }
    freeifaddrs(list);
    return onlyLoopback;
}

bool NetworkPolicy::mayBind(const QString& address)
{
    return mayBind(address, onlyLoopbackInterfaces());
}

bool NetworkPolicy::mayBind(const QString& address, bool onlyLoopback)
{
    uint32_t value = 0;
    if (!parseDottedQuad(address, &value))
        return false;
    return isLoopback(value) || onlyLoopback;
}

QString NetworkPolicy::toDotted(uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

QString NetworkPolicy::syntheticMac(uint32_t address)
{
    return QStringLiteral("02:00:%1:%2:%3:%4")
        .arg(address >> 24, 2, 16, QLatin1Char('0'))
        .arg((address >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((address >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(address & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace vornfarm
