/*
 * Turns worker and job records into titled label and value rows or plain text for property panes,
 * and completes a job of the list with data asked from the supervisor. The builders only read the
 * record they are given and return new rows or text, so a pane has to call them again after a
 * record changes. showSections is the one step that touches a widget. For the full job,
 * fetchFullJob asks and applyFullJob copies the answer into the shared job; the job's package rows
 * and callback text should be built after that copy.
 */
#include "ui/JobPropertyPanes.h"

#include "supervisor/VnjobinfoCache.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"
#include "ui/util/ValuePrinter.h"
#include "ui/widget/PropertiesWidget.h"
#include "util/Assert.h"

#include "VnField.h"
#include "VnFilter.h"
#include "VnQuery.h"

#include <QStringList>

namespace ui::widget {

// The sections are converted to the widget's own types in their given order and handed over in a
// single call, so the widget gets the complete table at once and never a part of it. The widget is
// used without a check and must not be null.
void showSections(PropertiesWidget* widget, const QList<PropertySection>& sections)
{
    QList<PropertiesWidget::Section> table;
    table.reserve(sections.size());
    for (const PropertySection& section : sections) {
        QList<PropertiesWidget::Row> rows;
        rows.reserve(section.rows.size());
        for (const PropertyRow& row : section.rows)
            rows.append({row.label, row.value});
        table.append({section.title, rows});
    }
    widget->setSections(table);
}

} // namespace ui::widget

namespace ui {

using widget::PropertyRow;
using widget::PropertySection;

namespace {

const QString kSource = QStringLiteral("JobPropertyPanes.cpp");
constexpr int kFullJobCacheMs = 5000;

} // namespace

// A QMap is walked in ascending key order, so the rows come out sorted by label whatever order the
// entries were added in. The default QColor is invalid, which stands for a row without a colour.
QList<PropertyRow> rowsFromMap(const QMap<QString, QString>& map)
{
    QList<PropertyRow> rows;
    rows.reserve(map.size());
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
        rows.append({entry.key(), entry.value(), QColor()});
    return rows;
}

// Without a worker there are no sections at all, not three empty ones. With a worker all three are
// returned, even when it has no properties or job types, so their number and order do not depend
// on the data.
QList<PropertySection> workerPropertySections(const std::shared_ptr<type::VornWorker>& worker)
{
    if (!worker)
        return {};
    const type::VornWorker& w = *worker;
    PropertySection details{
        QStringLiteral("Details"),
        {{QStringLiteral("Name"), w.name, {}},
         {QStringLiteral("State"), w.state, {}},
         {QStringLiteral("Cluster"), w.cluster, {}},
         {QStringLiteral("Groups"), w.groups, {}},
         {QStringLiteral("Restrictions"), w.restrictions, {}},
         {QStringLiteral("IP Address"), w.address, {}},
         {QStringLiteral("MAC Address"), w.macAddress, {}},
         {QStringLiteral("Description"), w.description, {}},
         {QStringLiteral("Flags"), w.flags, {}},
         {QStringLiteral("Last Updated"), w.lastUpdate.toString(Qt::TextDate), {}},
         {QStringLiteral("Last Contact"), w.lastContact.toString(Qt::TextDate), {}}}};
    // A job type is a bare name, so it becomes the label and the value stays empty.
    PropertySection jobTypes{QStringLiteral("Job Types"), {}};
    for (const QString& jobType : w.jobTypes)
        jobTypes.rows.append({jobType, QString(), QColor()});
    return {details, {QStringLiteral("Host Properties"), rowsFromMap(w.properties)}, jobTypes};
}

// The node is appended before the recursion, which puts a parent directly above its sub-tree: a
// node a with the children b and d, where b holds c, gives a, b, c, d. The depth is not recorded
// in the rows, so the result is a flat list. Rows already in the list are kept, which lets
// packageRows collect several trees in one list.
void appendTreeRows(const type::VornPackage& node, QList<PropertyRow>& rows)
{
    rows.append({node.name, node.value, QColor()});
    for (const type::VornPackage& child : node.packages)
        appendTreeRows(child, rows);
}

// The map sorts the top entries by name, while the children below them keep their stored order.
// Entries named b, a and b again give the rows of a, then those of the second b.
QList<PropertyRow> packageRows(const type::VornJob& job)
{
    QMap<QString, const type::VornPackage*> byName;
    // The map holds addresses of the job's own entries to avoid copying whole sub-trees. They are
    // good only while job.packages is unchanged, so nothing in this method may modify the job.
    for (const type::VornPackage& package : job.packages)
        byName.insert(package.name, &package);
    QList<PropertyRow> rows;
    for (auto entry = byName.cbegin(); entry != byName.cend(); ++entry) {
        exception::assertCondition(entry.value() != nullptr, kSource, __LINE__,
                                   QStringLiteral("Invalid package"));
        appendTreeRows(*entry.value(), rows);
    }
    return rows;
}

QString callbacksText(const QVector<type::VornCallback>& callbacks)
{
    // Each rule carries its own line break, so the places that append one add none after it.
    const QString rule45 = QString(45, QLatin1Char('=')) + QLatin1Char('\n');
    const QString rule30 = QString(30, QLatin1Char('-')) + QLatin1Char('\n');
    const QString rule15 = QString(15, QLatin1Char('-')) + QLatin1Char('\n');
    QString text;
    for (const type::VornCallback& callback : callbacks) {
        text += rule45;
        text += QStringLiteral("id        : %1\n").arg(callback.id);
        text += QStringLiteral("count     : %1\n").arg(callback.count);
        // The line is left open here: the table branch ends it with a line break before its first
        // rule, the other branch puts the value on the same line.
        text += QStringLiteral("ready     :");
        if (callback.triggers.contains(QStringLiteral("&&"))) {
            text += QLatin1Char('\n') + rule15 + QStringLiteral(" T/F :  -- trigger --\n");
            // The words are read as pairs of trigger and value, and shown with the value first: "a
            // 1 b 0" gives the lines "1  : a" and "0  : b". Empty parts are dropped because a
            // double blank would otherwise shift every later pair by one.
            const QStringList parts = callback.ready.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // A last part without a partner shows with an empty value column.
            for (int i = 0; i < parts.size(); i += 2) {
                const QString value = i + 1 < parts.size() ? parts.at(i + 1) : QString();
                text += QStringLiteral("  %1  : %2\n").arg(value, parts.at(i));
            }
            text += rule15;
        } else {
            text += QStringLiteral(" %1\n").arg(callback.ready);
        }
        text += QStringLiteral("language  : %1\n").arg(callback.languageString);
        if (!callback.code.isEmpty())
            text += QStringLiteral("code      :\n") + rule30 + callback.code + QLatin1Char('\n');
        text += rule45;
    }
    return text;
}

// The set is built on the first call and shared by later ones, so the reference stays good and
// detailsRows can ask for it once per entry at little cost. Keys are compared exactly, including
// case. A key that is not listed shows up in the details, so a new job-information key appears
// there until it is added here.
const QSet<QString>& detailsExcludedKeys()
{
    static const QSet<QString> keys{QStringLiteral("status"),
                                    QStringLiteral("timesubmit"),
                                    QStringLiteral("timestart"),
                                    QStringLiteral("timecomplete"),
                                    QStringLiteral("avg"),
                                    QStringLiteral("eta"),
                                    QStringLiteral("id"),
                                    QStringLiteral("name"),
                                    QStringLiteral("prototype"),
                                    QStringLiteral("user"),
                                    QStringLiteral("priority"),
                                    QStringLiteral("cpus"),
                                    QStringLiteral("hosts"),
                                    QStringLiteral("groups"),
                                    QStringLiteral("omithosts"),
                                    QStringLiteral("omitgroups"),
                                    QStringLiteral("cluster"),
                                    QStringLiteral("requirements"),
                                    QStringLiteral("reservations"),
                                    QStringLiteral("restrictions"),
                                    QStringLiteral("dependency"),
                                    QStringLiteral("dependsup"),
                                    QStringLiteral("dependsdown"),
                                    QStringLiteral("dependsup_frames"),
                                    QStringLiteral("dependsdown_frames"),
                                    QStringLiteral("todo"),
                                    QStringLiteral("data"),
                                    QStringLiteral("package"),
                                    QStringLiteral("cpustally"),
                                    QStringLiteral("todotally"),
                                    QStringLiteral("reason"),
                                    QStringLiteral("notes"),
                                    QStringLiteral("globalorder"),
                                    QStringLiteral("localorder"),
                                    QStringLiteral("serverid"),
                                    QStringLiteral("path"),
                                    QStringLiteral("pathmap"),
                                    QStringLiteral("queue"),
                                    QStringLiteral("stub"),
                                    QStringLiteral("waiting"),
                                    QStringLiteral("watch")};
    return keys;
}

// The rows come back sorted by key, ready for rowsFromMap. An entry is left out because of its key
// alone; a value that prints as empty text still gets a row.
QMap<QString, QString> detailsRows(const QVariantMap& jobInformation)
{
    QMap<QString, QString> rows;
    for (auto entry = jobInformation.cbegin(); entry != jobInformation.cend(); ++entry) {
        if (!detailsExcludedKeys().contains(entry.key()))
            rows.insert(entry.key(), util::printValue(entry.value()));
    }
    return rows;
}

// fetchFullJob adds one query field for each name here, so a part of the job that applyFullJob
// copies depends on its field being in this list.
const QStringList& fullJobFields()
{
    static const QStringList fields{QStringLiteral("id"),           QStringLiteral("pid"),
                                    QStringLiteral("pgrp"),         QStringLiteral("cluster"),
                                    QStringLiteral("priority"),     QStringLiteral("status"),
                                    QStringLiteral("username"),     QStringLiteral("name"),
                                    QStringLiteral("label"),        QStringLiteral("flags"),
                                    QStringLiteral("cpus"),         QStringLiteral("max_cpus"),
                                    QStringLiteral("todo"),         QStringLiteral("restrictions"),
                                    QStringLiteral("requirements"), QStringLiteral("reservations"),
                                    QStringLiteral("hosts"),        QStringLiteral("omithosts"),
                                    QStringLiteral("groups"),       QStringLiteral("omitgroups"),
                                    QStringLiteral("env"),          QStringLiteral("prototype"),
                                    QStringLiteral("path"),         QStringLiteral("reason"),
                                    QStringLiteral("cpustally"),    QStringLiteral("todotally"),
                                    QStringLiteral("lastupdate"),   QStringLiteral("timesubmit"),
                                    QStringLiteral("timestart"),    QStringLiteral("timecomplete"),
                                    QStringLiteral("eta"),          QStringLiteral("prod_show"),
                                    QStringLiteral("prod_shot"),    QStringLiteral("prod_seq"),
                                    QStringLiteral("prod_client"),  QStringLiteral("prod_dept"),
                                    QStringLiteral("prod_custom1"), QStringLiteral("prod_custom2"),
                                    QStringLiteral("prod_custom3"), QStringLiteral("prod_custom4"),
                                    QStringLiteral("prod_custom5"), QStringLiteral("dependency"),
                                    QStringLiteral("work"),         QStringLiteral("subjobs"),
                                    QStringLiteral("callbacks"),    QStringLiteral("data")};
    return fields;
}

// Uses nothing but its argument and the shared cache, and touches no job of the lists, which is
// what allows it to run away from the GUI thread.
std::shared_ptr<type::VornJob> fetchFullJob(int jobId)
{
    VnQuery query;
    // The id is compared as text, so job 42 gives the filter "id", "=", "42".
    query.filterList().append(new VnFilter(VnString("id"), VnString("="),
                                           VnString(QByteArray::number(jobId).constData())));
    for (const QString& field : fullJobFields())
        query.fieldList().append(new VnField(VnString(field.toLatin1().constData())));
    ::util::VornJobVector answer;
    ::util::VnjobinfoCache::fetchJobsCached(std::move(query), answer, kFullJobCacheMs);
    // Only the emptiness of the answer is looked at, so a request that brought nothing and an id
    // without a job both end as null. Otherwise the first job is taken, as the filter asks for a
    // single id.
    if (answer.isEmpty())
        return nullptr;
    return answer.first();
}

void applyFullJob(const std::shared_ptr<type::VornJob>& job,
                  const std::shared_ptr<const type::VornJob>& full)
{
    if (!job || !full)
        return;
    // The members are assigned inside the existing object instead of swapping the pointer, so
    // everyone who holds this job sees the new data. No lock is taken here, hence the rule about
    // the thread. Status, name and the other members are not taken from the answer, even though
    // the query asks for them.
    job->agenda = full->agenda;
    job->subJobs = full->subJobs;
    job->callbacks = full->callbacks;
    job->packages = full->packages;
}

// Runs both halves one after the other in the caller's thread. A caller that cannot wait for the
// request runs fetchFullJob elsewhere and passes the result to applyFullJob on the GUI thread.
void loadFullJob(const std::shared_ptr<type::VornJob>& job)
{
    // The check comes first because numericId is read from the job before applyFullJob could test
    // it.
    if (job)
        applyFullJob(job, fetchFullJob(job->numericId));
}

} // namespace ui
