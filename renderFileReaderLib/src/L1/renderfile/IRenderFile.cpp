/*
 * Holds the scene file's name; load does nothing unless overridden.
 */
#include "renderfile/IRenderFile.h"

namespace renderfile {

IRenderFile::IRenderFile(const QString& fileName)
    : m_fileName(fileName)
{
}

IRenderFile::~IRenderFile() = default;

void IRenderFile::load() {}

} // namespace renderfile
