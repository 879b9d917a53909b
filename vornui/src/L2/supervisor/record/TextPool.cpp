#include "supervisor/record/TextPool.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace type {

namespace {

struct Pool
{
    QMutex mutex;
    // By UTF-8 bytes for the wire's texts, by the text itself for texts already made.
    QHash<QByteArray, QString> byBytes;
    QSet<QString> texts;
};

Pool& pool()
{
    static Pool* const instance = new Pool; // never freed: records may outlive static teardown
    return *instance;
}

} // namespace

QString TextPool::intern(const QString& text)
{
    if (text.isEmpty())
        return QString();
    Pool& p = pool();
    QMutexLocker locker(&p.mutex);
    const auto found = p.texts.constFind(text);
    if (found != p.texts.constEnd())
        return *found;
    if (p.texts.size() + p.byBytes.size() < kCapacity)
        p.texts.insert(text);
    return text;
}

QString TextPool::internUtf8(const char* bytes, int length)
{
    if (!bytes || length <= 0)
        return QString();
    Pool& p = pool();
    // A view of the caller's bytes: the lookup copies nothing.
    const QByteArray key = QByteArray::fromRawData(bytes, length);
    QMutexLocker locker(&p.mutex);
    const auto found = p.byBytes.constFind(key);
    if (found != p.byBytes.constEnd())
        return found.value();
    const QString text = QString::fromUtf8(bytes, length);
    if (p.texts.size() + p.byBytes.size() < kCapacity)
        p.byBytes.insert(QByteArray(bytes, length), text);
    return text;
}

QString TextPool::fromUtf8(const char* bytes, int length)
{
    if (!bytes || length <= 0)
        return QString();
    return QString::fromUtf8(bytes, length);
}

int TextPool::size()
{
    Pool& p = pool();
    QMutexLocker locker(&p.mutex);
    return p.texts.size() + p.byBytes.size();
}

} // namespace type
