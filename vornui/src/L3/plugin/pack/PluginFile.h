#pragma once

#include "python/Module.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace plugin::pack {

// The Python side of a plugin file: the file's class `UserUIPlugin`, built once.
class PluginFile
{
public:
    // Asserts that the file exists (reporting `source` as the checking file), runs it in the
    // module, decoded once as UTF-8, and builds `plugin = UserUIPlugin()`. `UserUIPlugin` and
    // `plugin` are removed first, so a file that defines no plugin leaves none behind.
    PluginFile(const python::Module& module, const QString& path, const QString& source);

    // Whether the file ran and built its plugin object.
    bool isLoaded() const { return !m_plugin.isNull(); }
    // An attribute of the plugin object; missing reads as the empty value of its kind.
    QVariant attribute(const char* name) const;

    static QString key(const QString& type, const QString& name);
    // The assertion "Plugin at path %1 does not exist".
    static void checkExists(const QString& path, const QString& source);
    // Reads a plugin file's text, decoded once as UTF-8; empty when it cannot be read.
    static QString read(const QString& path);
    // Removes names from a module, so a statement that fails to assign them leaves them unset.
    static void forget(const python::Module& module, const QStringList& names);

private:
    python::Object m_plugin;
};

} // namespace plugin::pack
