#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

namespace vornfarm {

// The IPv4 entries of a hosts file, read by the farm itself: it never calls the resolver.
class HostsFile
{
public:
    struct Entry
    {
        uint32_t address = 0;
        QStringList names;
    };

    HostsFile() = default;
    // A missing or unreadable file gives no entries.
    static HostsFile read(const QString& path);
    static HostsFile parse(const QByteArray& text);

    // The address of the first entry naming the host (names compare case-insensitively).
    bool addressOf(const QString& name, uint32_t* address) const;
    const QVector<Entry>& entries() const { return m_entries; }

private:
    QVector<Entry> m_entries;
};

} // namespace vornfarm
