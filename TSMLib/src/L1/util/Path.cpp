/*
 * Keeps a path both as a QFileInfo and as separate parts, and turns it back into text with the
 * chosen separators.
 */
#include "util/Path.h"

#include <QDir>

namespace type {

Path::Path(const QString& text, bool useNativeSeparators)
    : m_useNativeSeparators(useNativeSeparators)
{
    setPath(text);
}

void Path::setPath(const QString& text)
{
    const QString native = QDir::toNativeSeparators(text);
    // Noted before the split, which skips empty parts and so loses the two leading separators.
    m_unc = native.startsWith(QLatin1String("//")) || native.startsWith(QLatin1String("\\\\"));
    m_fileInfo.setFile(native);
    m_parts = native.split(QDir::separator(), Qt::SkipEmptyParts);
}

QString Path::toString(int escapeLevel) const
{
    QString text = m_fileInfo.filePath();
    // Without m_buildPath the escape level has no effect.
    if (!m_buildPath)
        return m_useNativeSeparators ? QDir::toNativeSeparators(text) : text;

    const QString separator =
        m_useNativeSeparators ? QString(QDir::separator()) : QStringLiteral("/");
    if (m_unc)
        text = separator + separator + m_parts.join(separator);
    // Each pass doubles the backslashes: at level 2 one becomes four.
    for (int level = 0; level < escapeLevel; ++level)
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return text;
}

bool Path::operator==(const Path& other) const
{
    return m_fileInfo.filePath() == other.m_fileInfo.filePath() &&
           m_useNativeSeparators == other.m_useNativeSeparators && m_buildPath == other.m_buildPath;
}

} // namespace type
