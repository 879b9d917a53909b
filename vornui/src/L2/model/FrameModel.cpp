/*
 * Builds frame rows from a job's agenda and shows them in the wanted order. m_agendaRows keeps the
 * rows in agenda order and each sort starts from it, while the root item's children are the rows
 * as shown. Short lists are handled during the call; longer ones go to the pool, and the result is
 * queued back to the application object's thread. Two generation counters, one for rows and one
 * for the order, are raised with each request, so a result that comes too late is recognised and
 * dropped. m_busy counts the pool tasks whose result is still to come.
 */
#include "model/FrameModel.h"

#include "model/TimeReadings.h"
#include "supervisor/RecordConversion.h"
#include "util/TimeText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace model {

namespace {

const QString kFrameModelSource = QStringLiteral("frameModel");
const QString kRunningStatus = QStringLiteral("running");

// Rows the model let go of are freed on the pool: a million of them take the window's thread
// longer than a frame.
template<class Rows> void releaseOnPool(Rows rows)
{
    // A short list is simply freed with the parameter.
    if (rows.size() <= FrameModel::kInlineRows)
        return;
    // Where another list still shares the rows, this only drops a reference and the rows live on.
    QtConcurrent::run([rows = std::move(rows)]() mutable { rows.clear(); });
}

} // namespace

bool showsRunTimes(const QString& status, const QDateTime& timeStart)
{
    // If one of these tests fails, buildRows leaves the columns after the status blank.
    return status != QLatin1String("pending") && timeStart.isValid() &&
           timeStart.toMSecsSinceEpoch() != 0 && !util::isUnsetFarmTime(timeStart);
}

QString runTimeText(const QDateTime& timeStart, const QDateTime& timeComplete, bool done)
{
    // For a frame that is not done the text is a reading at the moment of the call; it does not
    // advance by itself.
    return elapsedText(timeStart, done ? timeComplete : QDateTime::currentDateTime());
}

FrameItem::FrameItem(const QList<QVariant>& columns, const QString& name,
                     const QString& outputPathText, int jobId,
                     const std::shared_ptr<FrameItem>& parent)
    : VornModelItem(columns, parent)
    , m_outputPathText(outputPathText)
    , m_name(name)
    , m_jobId(jobId)
{
}

FrameModel::FrameModel(QObject* parent)
    : VornTableModel(kStatusColumn, parent)
{
    // The headers stand in the order in which buildRows fills a row: five values for every frame,
    // five more for one with run times. The root item holds them, and its column count is the
    // width rows are padded to.
    const QList<QVariant> headers{QString(),
                                  QStringLiteral("Job"),
                                  QStringLiteral("Order"),
                                  QStringLiteral("Name"),
                                  QStringLiteral("Status"),
                                  QStringLiteral("Started"),
                                  QStringLiteral("Elapsed"),
                                  QStringLiteral("Completed"),
                                  QStringLiteral("Instance ID"),
                                  QStringLiteral("Host")};
    setUp(this, std::make_shared<FrameItem>(headers, QString(), QString(), -1, nullptr));
}

FrameModel::~FrameModel() = default;

void FrameModel::update(const std::shared_ptr<type::VornJob>& job)
{
    // Raised before anything else, so that builds and sorts still on the pool become stale even
    // when the new job is null or short.
    const quint64 generation = ++m_rowsGeneration;
    m_pendingRows = 0;
    if (!job || job->agenda.size() <= kInlineRows) {
        Rows rows =
            job ? buildRows(root(), job->numericId, job->agenda, root()->columnCount()) : Rows();
        // Sorted first, because the next statement moves the rows away. m_agendaRows in turn is
        // set before replaceRows, whose signal may lead a slot to sort again.
        Rows shown = sorted(rows, m_order);
        releaseOnPool(std::exchange(m_agendaRows, std::move(rows)));
        replaceRows(std::move(shown));
        return;
    }
    releaseOnPool(std::exchange(m_agendaRows, Rows()));
    // The former job's rows leave the list at once rather than stand under the new job until the
    // build ends.
    replaceRows(Rows());
    m_pendingRows = job->agenda.size();
    ++m_busy;
    // The model may be destroyed during the build. The pointer is tested only in the queued call,
    // not on the pool thread.
    const QPointer<FrameModel> self(this);
    const std::shared_ptr<FrameItem> parent = root();
    const int columns = root()->columnCount();
    // Taken together with the order itself, so that finishBuild can tell whether another order was
    // asked for while these rows were sorted.
    const quint64 orderGeneration = m_orderGeneration;
    const Order order = m_order;
    // The job's record may take a newer agenda on this thread meanwhile: the task reads its own
    // copy (shared, not copied, until then).
    const int jobId = job->numericId;
    const QVector<type::VornWork> agenda = job->agenda;
    QtConcurrent::run([self, parent, jobId, agenda, columns, order, generation, orderGeneration] {
        Rows built = buildRows(parent, jobId, agenda, columns);
        Rows shown = sorted(built, order);
        // Posted to the application object and not to the model, which may already be gone; the
        // call then still runs and releases the rows.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, orderGeneration, built = std::move(built),
             shown = std::move(shown)]() mutable {
                if (self)
                    self->finishBuild(generation, orderGeneration, built, shown);
                // When the model took the rows, it shares these lists and nothing is freed here.
                // After a stale build they hold the last references, and the rows are freed on the
                // pool.
                releaseOnPool(std::move(shown));
                releaseOnPool(std::move(built));
            },
            Qt::QueuedConnection);
    });
}

void FrameModel::finishBuild(quint64 rowsGeneration, quint64 orderGeneration, const Rows& built,
                             const Rows& shown)
{
    // Counted down before the stale check, as each build that was started raised the count once.
    --m_busy;
    // Say job A was asked for as generation 5 and job B as 6: A's result arrives with 5 and is
    // dropped, and m_pendingRows stays as B set it.
    if (rowsGeneration != m_rowsGeneration)
        return; // another job's rows were asked for meanwhile
    // Must be zero before the sort below, since sortRows returns early while rows are pending.
    m_pendingRows = 0;
    m_agendaRows = built;
    replaceRows(shown);
    // Sorted while the rows were on their way.
    if (orderGeneration != m_orderGeneration)
        sortRows(m_order.column, m_order.order, m_order.rule);
}

void FrameModel::replaceRows(Rows rows)
{
    beginResetModel();
    // This copy keeps the former rows alive through the reset, because indexes held by views point
    // to the items until the reset is over.
    Rows old = root()->children();
    root()->setChildren(std::move(rows));
    endResetModel();
    releaseOnPool(std::move(old));
    // Sent after the reset has ended, so slots read the new rows.
    emit rowsReplaced();
}

void FrameModel::sortRows(int column, Qt::SortOrder order, SortRule rule)
{
    // Stored even when nothing can be sorted yet: update and finishBuild read the wanted order
    // from here.
    m_order = {column, order, rule};
    const quint64 orderGeneration = ++m_orderGeneration;
    if (m_pendingRows > 0)
        return; // the rows on their way take it when they come
    if (m_agendaRows.size() <= kInlineRows) {
        applyOrder(sorted(m_agendaRows, m_order));
        return;
    }
    ++m_busy;
    const QPointer<FrameModel> self(this);
    const quint64 rowsGeneration = m_rowsGeneration;
    const Order wanted = m_order;
    // The task shares the list with m_agendaRows instead of copying the rows; a later update
    // replaces the member and leaves the task's list as it is.
    QtConcurrent::run([self, rows = m_agendaRows, wanted, rowsGeneration, orderGeneration] {
        Rows shown = sorted(rows, wanted);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, rowsGeneration, orderGeneration, shown = std::move(shown)]() mutable {
                if (self) {
                    --self->m_busy;
                    // Both must still match. If two columns are clicked in quick succession, the
                    // orders get 3 and 4, and the result for 3 is dropped even when it arrives
                    // last. New rows have already taken the current order through update.
                    if (rowsGeneration == self->m_rowsGeneration &&
                        orderGeneration == self->m_orderGeneration)
                        self->applyOrder(shown);
                }
                releaseOnPool(std::move(shown));
            },
            Qt::QueuedConnection);
    });
}

FrameModel::Rows FrameModel::sorted(const Rows& rows, const Order& order)
{
    // A negative column means agenda order. The empty test has to come before first().
    if (order.column < 0 || rows.isEmpty() || order.column >= rows.first()->columnCount())
        return rows;
    // Keys once per row, then a stable sort of row numbers: rows that compare equal keep the
    // agenda's order, as a sorting proxy keeps its source's.
    std::vector<SortKey> keys;
    keys.reserve(size_t(rows.size()));
    for (const auto& row : rows)
        keys.push_back(sortKeyOf(row->data(order.column), order.rule));
    // Sorting row numbers moves plain ints around instead of keys with their texts.
    std::vector<int> positions(keys.size());
    std::iota(positions.begin(), positions.end(), 0);
    if (order.order == Qt::AscendingOrder)
        std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
            return sortKeyLess(keys[size_t(a)], keys[size_t(b)]);
        });
    else
        std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
            // Descending swaps the operands instead of reversing the result, so equal rows keep
            // agenda order both ways. Keys 5, 7, 5 give rows 0, 2, 1 ascending and 1, 0, 2
            // descending; a reversed list would give 1, 2, 0.
            return sortKeyLess(keys[size_t(b)], keys[size_t(a)]);
        });
    Rows result;
    result.reserve(rows.size());
    for (int position : positions)
        result.append(rows.at(position));
    return result;
}

void FrameModel::applyOrder(const Rows& rows)
{
    // Has to come before the persistent indexes are read, because views and selections may create
    // theirs in answer to this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Selections and the current frame follow their rows.
    const QModelIndexList before = persistentIndexList();
    // Keyed by item, since the item stays the same while its row changes; -1 stands until the row
    // is found.
    QHash<const FrameItem*, int> moved;
    for (const QModelIndex& index : before)
        moved.insert(static_cast<const FrameItem*>(index.internalPointer()), -1);
    // Without persistent indexes the pass over the rows is skipped altogether.
    for (int row = 0; !moved.isEmpty() && row < rows.size(); ++row) {
        const auto found = moved.find(rows.at(row).get());
        if (found != moved.end())
            *found = row;
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const int row = moved.value(static_cast<const FrameItem*>(index.internalPointer()), -1);
        // An item missing from the new rows gets an invalid index, which is still appended: both
        // lists must pair up entry by entry.
        after.append(row < 0 ? QModelIndex()
                             : createIndex(row, index.column(), index.internalPointer()));
    }
    Rows old = root()->children();
    root()->setChildren(rows);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    releaseOnPool(std::move(old));
    emit rowsSorted();
}

QString FrameModel::outputPathText(const QString& result)
{
    // "(outputPaths=/a/x.exr,/a/y.exr)" yields "/a/x.exr,/a/y.exr"; the text ends at the first
    // closing parenthesis. Without a match the result is empty.
    static const QRegularExpression outputPaths(QStringLiteral("\\(outputPaths=([^)]+)"));
    const QRegularExpressionMatch match = outputPaths.match(result);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Works on the item tree alone: it sends no model signals itself and leaves m_agendaRows
// unchanged.
void FrameModel::appendFrames(const std::shared_ptr<FrameItem>& parent,
                              const std::shared_ptr<type::VornJob>& job)
{
    exception::assertCondition(parent != nullptr, kFrameModelSource, __LINE__,
                               QStringLiteral("Invalid parent frame item"));
    exception::assertCondition(job != nullptr, kFrameModelSource, __LINE__,
                               QStringLiteral("Invalid job"));
    for (const auto& row : buildRows(parent, job->numericId, job->agenda, root()->columnCount()))
        parent->appendChild(row);
}

// Any thread: reads the agenda and makes new rows, nothing else.
FrameModel::Rows FrameModel::buildRows(const std::shared_ptr<FrameItem>& parent, int jobId,
                                       const QVector<type::VornWork>& agenda, int columns)
{
    Rows rows;
    rows.reserve(agenda.size());
    for (const type::VornWork& work : agenda) {
        const QString pathText = outputPathText(work.result);
        // The first column shows only the first path, while the item keeps the whole text for
        // outputPaths(). Splitting an empty text still gives one empty entry, so first() has
        // something to return.
        QList<QVariant> values{pathText.split(QLatin1Char(',')).first(), jobId, work.id, work.name,
                               work.status};
        if (showsRunTimes(work.status, work.timeStart)) {
            values << util::formatTimestamp(work.timeStart)
                   << runTimeText(work.timeStart, work.timeComplete, work.done)
                   << (work.status == kRunningStatus ? QStringLiteral("--")
                                                     : util::formatTimestamp(work.timeComplete))
                   << (work.subId < 0 ? QVariant(QString()) : QVariant(work.subId)) << work.host;
        }
        // A pending frame has five values at this point and gets empty texts up to the root's
        // width, so each column has a value to show and sort by.
        while (values.size() < columns)
            values.append(QString());
        rows.append(std::make_shared<FrameItem>(values, work.name, pathText, jobId, parent));
    }
    return rows;
}

Qt::ItemFlags FrameModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags flags = VornTableModel::flags(index);
    // Frames are leaves; the flag lets views skip asking for children.
    return index.isValid() ? flags | Qt::ItemNeverHasChildren : flags;
}

// Names come in the order shown, and there are none while a long job's rows are being built.
QStringList FrameModel::frameNames() const
{
    QStringList names;
    for (const auto& row : root()->children())
        names.append(row->name());
    return names;
}

QStringList FrameModel::outputPaths() const
{
    QStringList paths;
    // Frames without output paths add nothing, because empty parts are skipped.
    for (const auto& row : root()->children())
        paths += row->outputPathText().split(QLatin1Char(','), Qt::SkipEmptyParts);
    return paths;
}

} // namespace model
