/*
 * Sorts a job's history records into lookups once, at construction, and answers queries from them
 * afterwards. Each record goes into the full list, and then under its work if it names one, or
 * else under its instance if it has one. The comments of work records are also searched for the
 * instance the work ran on. Queries turn the stored records into text through recordLine(), in the
 * order the supervisor's list had them.
 */
#include "model/JobHistory.h"

#include "util/Assert.h"

#include "VnHistory.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QThread>

namespace model {

namespace {

QString historyText(const VnString& text)
{
    return QString::fromUtf8(text.constData(), text.length());
}

// The instance a work ran on is named only in the comment of its "running subjob" record.
const QRegularExpression& runningSubjobPattern()
{
    // In "running subjob: 812.4 " the capture is 4, the number after the dot. The closing space is
    // part of the pattern, so a comment that ends right after the number does not match.
    static const QRegularExpression pattern(QStringLiteral("running subjob: \\d+\\.(\\d+) "));
    return pattern;
}

// Without a QApplication no message box can be shown, so the warning then goes to the log output
// only.
void warnMissingInstanceHistory()
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application) {
        qWarning("Could not find log on server");
        return;
    }
    auto show = [] {
        QMessageBox::warning(
            nullptr, QStringLiteral("Could not find log on server"),
            QStringLiteral("Vorn could not find the appropriate log on the server, "
                           "please notify your systems administrator."),
            QMessageBox::Ok);
    };
    // A pool task must never open a window: the box goes to the GUI thread.
    if (QThread::currentThread() == application->thread())
        show();
    else
        QMetaObject::invokeMethod(application, show, Qt::QueuedConnection);
}

} // namespace

JobHistory::JobHistory(const VnHistoryList& history)
{
    for (int index = 0; index < history.count(); ++index) {
        const VnHistory* source = history.at(index);
        exception::assertCondition(source != nullptr, QStringLiteral(__FILE__), __LINE__,
                                   QStringLiteral("Invalid Vorn history"));
        // Each record is copied, so this object does not depend on the source list staying alive.
        // The groups below share that one copy.
        auto record = std::make_shared<const VnHistory>(*source);
        m_records.append(record);
        // The work id is tested first: a record with both a work and an instance is filed under
        // the work only, and getInstanceHistory() does not return it. A record with neither
        // appears in getHistory() alone.
        if (!record->workId().isEmpty()) {
            const QString work = historyText(record->workId());
            m_workHistory[work].append(record);
            const QRegularExpressionMatch match =
                runningSubjobPattern().match(historyText(record->comment()));
            // One entry is added per matching record, so a work that started twice on instance 4
            // lists 4 twice, in record order.
            if (match.hasMatch())
                m_workRanOnInstanceHistory[work].append(match.captured(1).toInt());
        } else if (record->subId() >= 0) {
            m_instanceHistory[record->subId()].append(record);
        }
    }
}

// Copies share the records through their pointers, which is sound because the records are const.
JobHistory::JobHistory(const JobHistory& other) = default;
JobHistory& JobHistory::operator=(const JobHistory& other) = default;
JobHistory::~JobHistory() = default;

QString JobHistory::recordLine(const VnHistory& record)
{
    const QString stamp = QStringLiteral("[%1]").arg(historyText(record.stamp().toString()));
    QString what;
    // For job 812 the three forms are "812:work - comment", "812 - comment" and "812.4 - comment",
    // tested in the same order of precedence as the constructor's grouping. The work id and
    // comment go into a single arg() call so that a "%3" inside a work id is not taken for a
    // placeholder.
    if (!record.workId().isEmpty())
        what = QStringLiteral("%1:%2 - %3")
                   .arg(record.jobId())
                   .arg(historyText(record.workId()), historyText(record.comment()));
    else if (record.subId() < 0)
        what = QStringLiteral("%1 - %2").arg(record.jobId()).arg(historyText(record.comment()));
    else
        what = QStringLiteral("%1.%2 - %3")
                   .arg(record.jobId())
                   .arg(record.subId())
                   .arg(historyText(record.comment()));
    // Both texts are filled in one pass here too, so percent signs in a comment survive.
    return QStringLiteral("%1  %2").arg(stamp, what);
}

QStringList JobHistory::getHistory() const
{
    QStringList lines;
    lines.reserve(m_records.size());
    for (const auto& record : m_records)
        lines.append(recordLine(*record));
    return lines;
}

QStringList JobHistory::getInstanceHistory(int instanceId) const
{
    const auto found = m_instanceHistory.constFind(instanceId);
    if (found == m_instanceHistory.constEnd()) {
        warnMissingInstanceHistory();
        return {};
    }
    QStringList lines;
    for (const auto& record : *found)
        lines.append(recordLine(*record));
    return lines;
}

QStringList JobHistory::workNames() const
{
    // Map keys come sorted by name and without duplicates, not in the order the works first ran.
    return m_workHistory.keys();
}

QList<int> JobHistory::getWorkInstances(const QString& workName) const
{
    return m_workRanOnInstanceHistory.value(workName, QList<int>{-1});
}

QMap<QString, QList<int>> JobHistory::workRanOnInstanceHistory() const
{
    return m_workRanOnInstanceHistory;
}

} // namespace model
