#pragma once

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

// The frames of one job, one row each, replaced as a whole by update().
class FrameModel : public VornTableModel<FrameModel, FrameItem>
{
    Q_OBJECT

public:
    static constexpr int kStatusColumn = 4;

    explicit FrameModel(QObject* parent = nullptr);
    ~FrameModel() override;

    // A null job leaves the model empty.
    void update(const std::shared_ptr<type::VornJob>& job);
    void appendFrames(const std::shared_ptr<FrameItem>& parent,
                      const std::shared_ptr<type::VornJob>& job);

    QStringList frameNames() const;
    QStringList outputPaths() const;

    // The output paths named in a frame's result text: what follows the first
    // "(outputPaths=" up to the next closing parenthesis; empty without one.
    static QString outputPathText(const QString& result);
};

// Whether a frame or instance row shows its times: not pending, and started at a time the
// farm set (an unset start would read as decades of run time).
bool showsRunTimes(const QString& status, const QDateTime& timeStart);
// The run time in whole seconds as duration text: to the completion when done, else to now.
QString runTimeText(const QDateTime& timeStart, const QDateTime& timeComplete, bool done);

} // namespace model
