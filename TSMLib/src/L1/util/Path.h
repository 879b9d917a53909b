#pragma once

#include <QFileInfo>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace type {

// A path value of submission arguments; it can rebuild a server path ("//host/share/...") in
// either separator style and escape it for embedding in a script.
class Path
{
public:
    Path() = default;
    Path(const QString& text, bool useNativeSeparators);

    void setPath(const QString& text);
    void setBuildPath(bool buildPath) { m_buildPath = buildPath; }
    void setUseNativeSeparators(bool useNativeSeparators)
    {
        m_useNativeSeparators = useNativeSeparators;
    }

    // escapeLevel doubles every backslash that many times over, only when the path is rebuilt.
    QString toString(int escapeLevel) const;

    bool operator==(const Path& other) const;
    bool operator!=(const Path& other) const { return !(*this == other); }

private:
    QFileInfo m_fileInfo;
    QStringList m_parts;
    bool m_useNativeSeparators = false;
    bool m_unc = false;
    bool m_buildPath = false;
};

} // namespace type

Q_DECLARE_METATYPE(type::Path)
