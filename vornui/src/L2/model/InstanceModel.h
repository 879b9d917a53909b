#pragma once

#include "model/VornModel.h"

#include "supervisor/record/VornJob.h"

#include <memory>

namespace model {

// One instance (sub-job) of a job, or the instance table's root.
class InstanceItem : public VornModelItem<InstanceItem>
{
public:
    static constexpr const char* kSourceFile = "instanceItem";

    InstanceItem(const QList<QVariant>& columns, int jobId,
                 const std::shared_ptr<InstanceItem>& parent);

    // The instance id of the row.
    int id() const;
    int jobId() const { return m_jobId; }

private:
    int m_jobId;
};

// The instances of one job, one row each, replaced as a whole by update().
class InstanceModel : public VornTableModel<InstanceModel, InstanceItem>
{
    Q_OBJECT

public:
    static constexpr int kStatusColumn = 2;

    explicit InstanceModel(QObject* parent = nullptr);
    ~InstanceModel() override;

    // A null job leaves the model empty.
    void update(const std::shared_ptr<type::VornJob>& job);
    void appendInstances(const std::shared_ptr<InstanceItem>& parent,
                         const std::shared_ptr<type::VornJob>& job);

    // The value of an allocations text such as "host.processors=2": the part after its one
    // "="; empty without one or with more.
    static QString allocatedSlots(const QString& allocations);
};

} // namespace model
