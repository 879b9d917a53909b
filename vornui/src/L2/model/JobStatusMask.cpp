/*
 * Maps status names to bit positions and tests a state against the chosen bits. Several names
 * share a bit, so they are shown or hidden together.
 */
#include "model/JobStatusMask.h"

namespace model {

QMap<QString, int> JobStatusMask::createStatusMap()
{
    return {{QStringLiteral("complete"), 0},    {QStringLiteral("failed"), 1},
            {QStringLiteral("badlogin"), 1},    {QStringLiteral("warning"), 1},
            {QStringLiteral("killed"), 2},      {QStringLiteral("dying"), 2},
            {QStringLiteral("exiting"), 2},     {QStringLiteral("pending"), 3},
            {QStringLiteral("registering"), 3}, {QStringLiteral("blocked"), 4},
            {QStringLiteral("suspended"), 4},   {QStringLiteral("paused"), 4},
            {QStringLiteral("waiting"), 4},     {QStringLiteral("running"), 5}};
}

const QMap<QString, int>& JobStatusMask::statusMap()
{
    static const QMap<QString, int> map = createStatusMap();
    return map;
}

bool JobStatusMask::accepts(const QString& state) const
{
    // With bits 1 and 5 set the mask is 34: "failed" gives 2 & 34 and passes, "killed" gives 4 &
    // 34, which is 0, and is refused.
    const int bit = statusMap().value(state, -1);
    return bit < 0 || m_bits == 0 || (m_bits & (1u << bit)) != 0;
}

} // namespace model
