/*
 * Turns the text of a hosts file into a list of IPv4 entries and answers name lookups by scanning
 * that list in file order.
 */
#include "HostsFile.h"

#include "NetworkPolicy.h"

#include <QFile>
#include <QRegularExpression>

namespace vornfarm {

HostsFile HostsFile::read(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return HostsFile();
    return parse(file.readAll());
}

HostsFile HostsFile::parse(const QByteArray& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    HostsFile hosts;
    for (const QByteArray& rawLine : text.split('\n')) {
        QString line = QString::fromUtf8(rawLine);
        const int comment = line.indexOf(QLatin1Char('#'));
        if (comment >= 0)
            line.truncate(comment);
        QStringList words = line.split(blanks, Qt::SkipEmptyParts);
        // An address with no name after it could never be found by a lookup, and a blank or
        // comment-only line has no words left.
        if (words.size() < 2)
            continue;
        Entry entry;
        if (!NetworkPolicy::parseDottedQuad(words.takeFirst(), &entry.address))
            continue; // IPv6 and malformed lines
        entry.names = words;
        hosts.m_entries.append(entry);
    }
    return hosts;
}

bool HostsFile::addressOf(const QString& name, uint32_t* address) const
{
    for (const Entry& entry : m_entries) {
        for (const QString& candidate : entry.names) {
            if (candidate.compare(name, Qt::CaseInsensitive) == 0) {
                *address = entry.address;
                return true;
            }
        }
    }
    // The caller's address is left untouched here, so it must look at the return value first.
    return false;
}

} // namespace vornfarm
