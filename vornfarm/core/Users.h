#pragma once

#include <QMap>
#include <QString>
#include <cstdint>

namespace vornfarm {

// The supervisor's users table: a 32-bit rights mask and groups per user. The entry named ""
// holds the default for users without an entry of their own.
class Users
{
public:
    // Mask bits; 0 to 20 are the job rights.
    static constexpr uint32_t kSubmitJob = 1u << 0;
    static constexpr uint32_t kBump = 1u << 3;
    static constexpr uint32_t kKill = 1u << 4;
    static constexpr uint32_t kRemove = 1u << 5;
    static constexpr uint32_t kModify = 1u << 6;
    static constexpr uint32_t kBlock = 1u << 8;
    static constexpr uint32_t kUnblock = 1u << 11;
    static constexpr uint32_t kSuspend = 1u << 12;
    static constexpr uint32_t kResume = 1u << 13;
    static constexpr uint32_t kRetry = 1u << 14;
    static constexpr uint32_t kShove = 1u << 17;
    static constexpr uint32_t kLockHost = 1u << 27;
    static constexpr uint32_t kSudoAdmin = 1u << 28;
    static constexpr uint32_t kImpersonate = 1u << 29;
    static constexpr uint32_t kAdmin = 1u << 30;
    static constexpr uint32_t kDefaultMask = 0x81FFFF3;
    static constexpr uint32_t kAdminMask = 0x7FFFFFFF;

    struct Entry
    {
        uint32_t mask = 0;
        QString groups;
    };

    Users();

    void setMask(const QString& name, uint32_t mask);
    void addAdmin(const QString& name) { setMask(name, kAdminMask); }
    // The user's own mask, else the default entry's.
    uint32_t maskOf(const QString& name) const;
    bool has(const QString& name, uint32_t right) const { return (maskOf(name) & right) == right; }
    bool isAdmin(const QString& name) const { return has(name, kAdmin); }
    const QMap<QString, Entry>& entries() const { return m_entries; }

    // Decimal or 0x-prefixed hexadecimal; false for anything else.
    static bool parseMask(const QString& text, uint32_t* mask);
    // The account running this process, from the system's user database.
    static QString currentAccount();

private:
    QMap<QString, Entry> m_entries;
};

} // namespace vornfarm
