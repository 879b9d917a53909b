#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

namespace cache {

class ICacheable;

// Process-wide registry of cache entries by category and name. Every operation holds one mutex,
// so image loaders and the GUI thread may share it; the entries themselves are their owners' care.
class CacheManager : public QObject
{
    Q_OBJECT

public:
    ~CacheManager() override;

    static std::shared_ptr<CacheManager> instance();

    // Stores the entry, replacing one of the same name.
    static void add(const QString& category, const QString& name,
                    const std::shared_ptr<ICacheable>& entry);
    // Fails a check when the entry is missing or was removed; ask contains() first when unsure.
    static std::shared_ptr<ICacheable> get(const QString& category, const QString& name);
    static bool contains(const QString& category, const QString& name);
    // Drops the entry; the name stays known with no entry.
    static void remove(const QString& category, const QString& name);

private:
    CacheManager();
    std::shared_ptr<ICacheable> checkedEntry(const QString& category, const QString& name) const;

    QMap<QString, QMap<QString, std::shared_ptr<ICacheable>>> m_entries;
};

} // namespace cache
