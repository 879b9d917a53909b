#pragma once

#include "model/FieldFilterProxyModelTerms.h"
#include "model/VornModel.h"

#include "supervisor/record/VornJob.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

namespace model {

// One frame (agenda item) of a job, or the frame table's root.
class FrameItem : public VornModelItem<FrameItem>
{
public:
    static constexpr const char* kSourceFile = "frameItem";

    FrameItem(const QList<QVariant>& columns, const QString& name, const QString& outputPathText,
              int jobId, const std::shared_ptr<FrameItem>& parent);

    const QString& name() const { return m_name; }
    // The output paths as the frame's result text gives them, comma-separated.
    const QString& outputPathText() const { return m_outputPathText; }
    int jobId() const { return m_jobId; }

private:
    QString m_outputPathText;
    QString m_name;
    int m_jobId;
};

// The frames of one job, one row each, replaced as a whole by update() and kept in the order
// sortRows() last asked for. A long job's rows are built and sorted on the thread pool and come
// in one reset or layout change: the window's thread never walks them.
class FrameModel : public VornTableModel<FrameModel, FrameItem>
{
    Q_OBJECT

public:
    static constexpr int kStatusColumn = 4;
    // Up to this many frames the rows are built or sorted at once, on the caller's thread.
    static constexpr int kInlineRows = 5000;

    explicit FrameModel(QObject* parent = nullptr);
    ~FrameModel() override;

    // A null job leaves the model empty. A long job empties it at once; its rows follow.
    void update(const std::shared_ptr<type::VornJob>& job);
    void appendFrames(const std::shared_ptr<FrameItem>& parent,
                      const std::shared_ptr<type::VornJob>& job);
    // Column < 0: the agenda's order. Kept for the rows of later updates.
    void sortRows(int column, Qt::SortOrder order, SortRule rule = SortRule::General);
    // Rows being built or sorted on the pool.
    bool isBusy() const { return m_busy > 0; }
    // How many rows the pending build brings (0 when none is pending).
    int pendingRows() const { return m_pendingRows; }

    // Frame rows have no rows under them: a view laying out a long job then asks nothing more
    // of each row (whether it is expanded).
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList frameNames() const;
    QStringList outputPaths() const;

    // The output paths named in a frame's result text: what follows the first
    // "(outputPaths=" up to the next closing parenthesis; empty without one.
    static QString outputPathText(const QString& result);

signals:
    // After every replacement of the rows (in a reset), including the empty one a long job
    // starts with.
    void rowsReplaced();
    // After the rows took a new order.
    void rowsSorted();

private:
    struct Order
    {
        int column = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        SortRule rule = SortRule::General;
    };
    using Rows = QList<std::shared_ptr<FrameItem>>;

    static Rows buildRows(const std::shared_ptr<FrameItem>& parent, int jobId,
                          const QVector<type::VornWork>& agenda, int columns);
    void finishBuild(quint64 rowsGeneration, quint64 orderGeneration, const Rows& built,
                     const Rows& shown);
    static Rows sorted(const Rows& rows, const Order& order);
    void replaceRows(Rows rows);
    void applyOrder(const Rows& rows);

    Order m_order;
    Rows m_agendaRows; // the rows in the agenda's order
    quint64 m_rowsGeneration = 0;
    quint64 m_orderGeneration = 0;
    int m_busy = 0;
    int m_pendingRows = 0;
};

// Whether a frame or instance row shows its times: not pending, and started at a time the
// farm set (an unset start would read as decades of run time).
bool showsRunTimes(const QString& status, const QDateTime& timeStart);
// The run time in whole seconds as duration text: to the completion when done, else to now.
QString runTimeText(const QDateTime& timeStart, const QDateTime& timeComplete, bool done);

} // namespace model
