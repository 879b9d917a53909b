/*
 * Gives each worker state a bit position and tests a state name against a mask of those bits.
 */
#include "model/WorkerStateMask.h"

namespace model {

QMap<QString, int> WorkerStateMask::createStateMap()
{
    return {{QStringLiteral("running"), 0}, {QStringLiteral("idle"), 1},
            {QStringLiteral("locked"), 2},  {QStringLiteral("panic"), 3},
            {QStringLiteral("down"), 4},    {QStringLiteral("registering"), 5},
            {QStringLiteral("stale"), 6}};
}

const QMap<QString, int>& WorkerStateMask::stateMap()
{
    static const QMap<QString, int> map = createStateMap();
    return map;
}

bool WorkerStateMask::accepts(const QString& state) const
{
    // With bits 5 (binary 101), "running" and "locked" pass and "idle" fails; -1 must be caught
    // before the shift.
    const int bit = stateMap().value(state, -1);
    return bit < 0 || m_bits == 0 || (m_bits & (1u << bit)) != 0;
}

} // namespace model
