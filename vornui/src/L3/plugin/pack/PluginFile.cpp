/*
 * Runs a plugin file in a given Python module, builds its `UserUIPlugin` object and reads
 * attributes from it, leaving the object null if either step fails.
 */
#include "plugin/pack/PluginFile.h"

#include "util/Assert.h"
#include "util/StringHelpers.h"

#include <QFile>
#include <QFileInfo>

namespace plugin::pack {

PluginFile::PluginFile(const python::Module& module, const QString& path, const QString& source)
{
    checkExists(path, source);
    forget(module, {QStringLiteral("UserUIPlugin"), QStringLiteral("plugin")});
    // A file that cannot be read runs as empty text; building the object then fails, since any
    // earlier class has been removed.
    if (!module.exec(read(path), path))
        return;
    if (!module.exec(QStringLiteral("plugin = UserUIPlugin()"), path))
        return;
    m_plugin = module.object(QStringLiteral("plugin"));
}

void PluginFile::checkExists(const QString& path, const QString& source)
{
    exception::assertCondition(QFileInfo(path).isFile(), source, __LINE__,
                               QStringLiteral("Plugin at path %1 does not exist").arg(path));
}

QVariant PluginFile::attribute(const char* name) const
{
    return python::lookup(m_plugin, QString::fromLatin1(name)).toVariant();
}

QString PluginFile::key(const QString& type, const QString& name)
{
    // Names that toIdentifier reduces to the same text get the same key.
    return QStringLiteral("_%1_%2").arg(util::toIdentifier(type), util::toIdentifier(name));
}

QString PluginFile::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // A round trip through Latin-1 would lose every character beyond ASCII.
    return QString::fromUtf8(file.readAll());
}

void PluginFile::forget(const python::Module& module, const QStringList& names)
{
    // The names go in as a variable, not as source text, and the default given to pop makes an
    // unset name no error.
    module.exec(QStringLiteral("for _name in names:\n    globals().pop(_name, None)"),
                QStringLiteral("<plugin>"), {{QStringLiteral("names"), names}});
}

} // namespace plugin::pack
