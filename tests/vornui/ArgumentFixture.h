#pragma once

#include "plugin/Argument.h"
#include "ui/IWidgetFactory.h"
#include "ui/WidgetBuilder.h"
#include "ui/widget/Widget.h"

#include "ScriptTestSupport.h"

#include "plugin/integration/ScriptingBindings.h"

#include "config/ConfigDefinitions.h"
#include "config/InternalConfigManager.h"
#include "python/PythonEnvironment.h"
#include "util/AssertionFailureError.h"
#include "util/PythonModules.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>

// The process as a submission form finds it: the interpreter with the argument's Python face, the
// local settings store in the folder, no central preferences, and an administrator at the
// screen. Once per process, first thing.
inline void startLocalFormProcess(const QTemporaryDir& folder)
{
    plugin::integration::registerSubmissionBindings();
    python::PythonEnvironment::start();
    config::InternalConfigManager::processArguments(
        {QStringLiteral("test"), QStringLiteral("--config"),
         folder.filePath(QStringLiteral("settings.json"))});
    config::InternalConfigManager::setUseCentralizedPreferences(false);
    memoryPreference(VORN_IS_ADMIN, true);
}

// Copies the shipped plugin folders (start-up scripts, the submission support module) into a
// program folder of the test's own and makes it the application directory.
inline bool useShippedPluginFolders(const QTemporaryDir& appDir,
                                    const QStringList& folders = {"python", "support"})
{
    const QString shipped = qEnvironmentVariable("VORNUI_RESOURCES") + "/plugins/";
    for (const QString& folder : folders) {
        if (!QDir().mkpath(appDir.filePath("plugins/" + folder)))
            return false;
        for (const QString& file : QDir(shipped + folder).entryList({"*.py"}, QDir::Files)) {
            if (!QFile::copy(shipped + folder + "/" + file,
                             appDir.filePath("plugins/" + folder + "/" + file)))
                return false;
        }
    }
    util::setApplicationDirectory(appDir.path());
    return true;
}

// A built argument whose preference key starts with the prefix.
inline std::shared_ptr<plugin::Argument>
builtArgument(const QString& keyPrefix, const QString& name, const QVariantMap& definition)
{
    auto argument = std::make_shared<plugin::Argument>(name, keyPrefix + name, definition);
    argument->buildWidget();
    return argument;
}

template<typename W> W* widgetOf(const std::shared_ptr<plugin::Argument>& argument)
{
    return qobject_cast<W*>(argument->widget());
}

// The message of the assertion the action fails; empty when it passes.
inline QString failedAssertion(const std::function<void()>& action)
{
    try {
        action();
    } catch (const exception::AssertionFailureError& error) {
        return error.message();
    }
    return QString();
}

// An editor that holds any value as it is, for tests of what the argument does with values of
// every kind; a change made "by the user" goes through edit().
class ProbeWidget : public ui::widget::Widget
{
public:
    using Widget::Widget;

    void edit(const QVariant& newValue)
    {
        value = newValue;
        if (onChange && !signalsBlocked())
            onChange();
    }

    QVariant value;
    std::function<void()> onChange;
};

class ProbeFactory : public ui::IWidgetFactory
{
public:
    QWidget* create(const std::shared_ptr<plugin::Argument>& argument, QWidget* parent) override
    {
        auto* widget = new ProbeWidget(parent);
        widget->setArgument(argument);
        widget->value = argument->definition().value(QStringLiteral("default"), QString());
        ++created;
        return widget;
    }
    QVariant getValue(QWidget* widget) override { return probe(widget)->value; }
    void link(QWidget*, QWidget*, plugin::Argument*) override {}
    void connect(plugin::Argument* argument, QWidget* widget) override
    {
        probe(widget)->onChange = [argument] {
            argument->updateValue();
        };
    }
    bool setValue(QWidget* widget, const QString& text, bool exact) override
    {
        ProbeWidget* target = probe(widget);
        if (target->value.toString() == text && target->value.userType() == QMetaType::QString)
            return false;
        target->value = exact ? text : QString();
        return true;
    }

    static ProbeWidget* probe(QWidget* widget) { return dynamic_cast<ProbeWidget*>(widget); }

    int created = 0;
};

inline const QString PROBE_TYPE = QStringLiteral("probe");

// The probe factory under its own type name, registered once per process.
inline std::shared_ptr<ProbeFactory> probeFactory()
{
    static const std::shared_ptr<ProbeFactory> factory = [] {
        auto made = std::make_shared<ProbeFactory>();
        ui::WidgetBuilder::registerFactory(PROBE_TYPE, made);
        return made;
    }();
    return factory;
}

// A built argument; the definition's "type" is the probe unless given.
inline std::shared_ptr<plugin::Argument> probeArgument(const QString& name, QVariantMap definition,
                                                       const QString& key = QString())
{
    probeFactory();
    if (!definition.contains(QStringLiteral("type")))
        definition.insert(QStringLiteral("type"), PROBE_TYPE);
    auto argument =
        std::make_shared<plugin::Argument>(name, key.isEmpty() ? name : key, definition);
    argument->buildWidget();
    return argument;
}

inline ProbeWidget* probeOf(const std::shared_ptr<plugin::Argument>& argument)
{
    return ProbeFactory::probe(argument->widget());
}

// A dictionary written in Python, as a plugin's definition reaches the program.
inline QVariantMap pythonDictionary(const QString& literal)
{
    const python::Module main = util::mainPythonModule();
    main.exec(QStringLiteral("_definition = ") + literal, QStringLiteral("<test>"));
    return main.map(QStringLiteral("_definition"));
}

// The texts of a menu's entries, a submenu as "title>" followed by its own entries in brackets.
inline QStringList menuOutline(const QMenu* menu)
{
    QStringList outline;
    for (QAction* action : menu->actions()) {
        if (action->menu())
            outline << action->text() + QStringLiteral(" > [") +
                           menuOutline(action->menu()).join(QStringLiteral(", ")) +
                           QStringLiteral("]");
        else
            outline << action->text();
    }
    return outline;
}

inline QAction* menuEntry(const QMenu* menu, const QStringList& path)
{
    for (QAction* action : menu->actions()) {
        if (action->text() != path.first())
            continue;
        if (path.size() == 1)
            return action;
        return action->menu() ? menuEntry(action->menu(), path.mid(1)) : nullptr;
    }
    return nullptr;
}
