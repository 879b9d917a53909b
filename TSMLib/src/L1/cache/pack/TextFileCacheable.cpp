/*
 * Keeps a text both in memory and in a UTF-8 file. The constructor writes the file, unload()
 * empties the memory copy, and the next text() call fills it again from the file. An empty m_text
 * therefore stands for "not held".
 */
#include "cache/pack/TextFileCacheable.h"

#include "util/Assert.h"

#include <QFile>

namespace cache::pack {

TextFileCacheable::TextFileCacheable()
{
    exception::assertCondition(false, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("TextFileCacheable default ctor used when it "
                                              "shouldn't be"));
}

TextFileCacheable::TextFileCacheable(const QString& filePath, const QString& text)
    : m_filePath(filePath)
    , m_text(text)
{
    // Checked before writeFile(), so an object without a path never reaches the disk.
    exception::assertCondition(!m_filePath.isEmpty(), QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Empty filename passed to TextFileCacheable"));
    writeFile();
}

void TextFileCacheable::load()
{
    // After unload() nothing is held; writing then would empty the file that text() reads back.
    if (!m_text.isEmpty())
        writeFile();
}

void TextFileCacheable::unload()
{
    m_text.clear();
}

void TextFileCacheable::writeFile()
{
    exception::assertCondition(!m_filePath.isEmpty(), QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Empty filename passed to TextFileCacheable"));
    QFile file(m_filePath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(m_text.toUtf8());
}

// A held text is returned without rereading the file, so a change made to the file from outside
// shows only after unload(). A missing file yields a message in place of the text.
QString TextFileCacheable::text()
{
    if (!QFile::exists(m_filePath)) {
        m_text = QStringLiteral("Cache file missing (%1)").arg(m_filePath);
    } else if (m_text.isEmpty()) {
        QFile file(m_filePath);
        if (file.open(QIODevice::ReadOnly))
            m_text = QString::fromUtf8(file.readAll());
    }
    return m_text;
}

} // namespace cache::pack
