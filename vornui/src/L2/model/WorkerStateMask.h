#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

namespace model {

// State mask of the worker list: worker-state names and their mask bits.
class WorkerStateMask
{
public:
    virtual ~WorkerStateMask() = default;

    // Set bit positions; with none set every state passes.
    quint32 bits() const { return m_bits; }
    void setBits(quint32 bits) { m_bits = bits; }
    // True for names outside the table, for an empty mask, or when the name's bit is set.
    bool accepts(const QString& state) const;

    static QMap<QString, int> createStateMap();
    // Built once, before it is first needed.
    static const QMap<QString, int>& stateMap();

private:
    quint32 m_bits = 0;
};

} // namespace model
