#pragma once

#include "renderfile/IRenderFile.h"

#include <QStringList>

namespace renderfile::pack {

// The take names of a Cinema 4D document, read by the constructor.
class Cinema4DRenderFile : public IRenderFile
{
public:
    explicit Cinema4DRenderFile(const QString& fileName);

    // From the main take, depth first: a take, its children, then its next siblings.
    const QStringList& takeNames() const { return m_takeNames; }

private:
    QStringList m_takeNames;
};

} // namespace renderfile::pack
