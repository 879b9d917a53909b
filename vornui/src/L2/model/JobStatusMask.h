#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

namespace model {

// Status mask of the job list: job-status names and their mask bits.
class JobStatusMask
{
public:
    virtual ~JobStatusMask() = default;

    // Set bit positions; with none set every state passes.
    quint32 bits() const { return m_bits; }
    void setBits(quint32 bits) { m_bits = bits; }
    // True for names outside the table, for an empty mask, or when the name's bit is set.
    bool accepts(const QString& state) const;

    static QMap<QString, int> createStatusMap();
    // Built once, before it is first needed.
    static const QMap<QString, int>& statusMap();

private:
    quint32 m_bits = 0;
};

} // namespace model
