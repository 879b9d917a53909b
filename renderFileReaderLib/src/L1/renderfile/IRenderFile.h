#pragma once

#include <QString>

namespace renderfile {

// A scene file read for submission. The kinds read everything in their constructors.
class IRenderFile
{
public:
    explicit IRenderFile(const QString& fileName);
    virtual ~IRenderFile();
    IRenderFile(const IRenderFile&) = delete;
    IRenderFile& operator=(const IRenderFile&) = delete;

    virtual void load();

    const QString& fileName() const { return m_fileName; }

private:
    QString m_fileName;
};

} // namespace renderfile
