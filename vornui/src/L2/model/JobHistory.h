#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class VnHistory;
class VnHistoryList;

namespace model {

// One job's history as the supervisor keeps it, grouped by work and by instance, with the
// instances each work ran on.
class JobHistory
{
public:
    JobHistory() = default;
    explicit JobHistory(const VnHistoryList& history);
    JobHistory(const JobHistory& other);
    JobHistory& operator=(const JobHistory& other);
    virtual ~JobHistory();

    QStringList getHistory() const;
    // The lines of the instance's own records; an instance without any warns the user (on the
    // GUI thread, whichever thread asks) and gives an empty list.
    QStringList getInstanceHistory(int instanceId) const;
    QStringList workNames() const;
    // The instances the work ran on; {-1} for a work with no "running subjob" record.
    QList<int> getWorkInstances(const QString& workName) const;
    QMap<QString, QList<int>> workRanOnInstanceHistory() const;

    static QString recordLine(const VnHistory& record);

private:
    using Records = QList<std::shared_ptr<const VnHistory>>;

    Records m_records;
    QMap<QString, Records> m_workHistory;
    QMap<int, Records> m_instanceHistory;
    QMap<QString, QList<int>> m_workRanOnInstanceHistory;
};

} // namespace model
