/*
 * Maps user names to rights masks; the constructor stores the fallback under the empty name, so
 * maskOf has it to return for names without an entry.
 */
#include "Users.h"

#include <pwd.h>
#include <unistd.h>

namespace vornfarm {

Users::Users()
{
    m_entries.insert(QString(), Entry{kDefaultMask, QString()});
}

void Users::setMask(const QString& name, uint32_t mask)
{
    m_entries[name].mask = mask;
}

uint32_t Users::maskOf(const QString& name) const
{
    const auto own = m_entries.constFind(name);
    // An own entry wins even when its mask is 0; it does not fall back to the default.
    if (own != m_entries.constEnd())
        return own->mask;
    return m_entries.value(QString()).mask;
}

bool Users::parseMask(const QString& text, uint32_t* mask)
{
    bool ok = false;
    const qulonglong value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                 ? text.mid(2).toULongLong(&ok, 16)
                                 : text.toULongLong(&ok, 10);
    // Parsed as 64 bits so that 0x100000000 is refused here instead of being cut to 0.
    if (!ok || value > 0xFFFFFFFFull)
        return false;
    *mask = uint32_t(value);
    return true;
}

QString Users::currentAccount()
{
    const passwd* entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

} // namespace vornfarm
