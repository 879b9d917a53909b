#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <memory>

namespace type {
class VornJob;
class VornWorker;
struct VornCallback;
struct VornPackage;
} // namespace type

namespace ui::widget {

class PropertiesWidget;

struct PropertyRow
{
    QString label;
    QString value;
    QColor colour; // invalid: none
};

// A titled group of rows; an empty title has no heading row.
struct PropertySection
{
    QString title;
    QList<PropertyRow> rows;
};

// Fills the table with the sections (cleared first).
void showSections(PropertiesWidget* widget, const QList<PropertySection>& sections);

} // namespace ui::widget

namespace ui {

// "Details", "Host Properties" and "Job Types" of the worker.
QList<widget::PropertySection>
workerPropertySections(const std::shared_ptr<type::VornWorker>& worker);
QList<widget::PropertyRow> rowsFromMap(const QMap<QString, QString>& map);
// The node's row, then its children's, in pre-order.
void appendTreeRows(const type::VornPackage& node, QList<widget::PropertyRow>& rows);
// The job's package entries by name (a later one replaces an earlier one of the same name),
// each with its sub-tree.
QList<widget::PropertyRow> packageRows(const type::VornJob& job);
// Every callback framed by its own two rules of equals signs.
QString callbacksText(const QVector<type::VornCallback>& callbacks);
// Job-information keys the details pane leaves out (the other panes show them).
const QSet<QString>& detailsExcludedKeys();
// Key to printed value, the excluded keys left out.
QMap<QString, QString> detailsRows(const QVariantMap& jobInformation);

// The field names of the full job query, in the order they are asked for.
const QStringList& fullJobFields();
// Replaces the job's work, instances, callbacks and package by the supervisor's (answered from
// a five-second cache); everything else stays as the job list has it. An empty answer leaves
// the job alone.
void loadFullJob(const std::shared_ptr<type::VornJob>& job);
// The two halves of loadFullJob: the request (any thread; null when nothing came back) and the
// copy into the job the lists share (GUI thread).
std::shared_ptr<type::VornJob> fetchFullJob(int jobId);
void applyFullJob(const std::shared_ptr<type::VornJob>& job,
                  const std::shared_ptr<const type::VornJob>& full);

} // namespace ui
