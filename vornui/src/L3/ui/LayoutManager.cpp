/*
 * Keeps named window layouts in memory, grouped by context, and loads, saves and applies them. The
 * single instance reads the built-in layouts from the resources and then the user's own, either
 * from the central preferences or from a folder of file pairs. A layout is a geometry block and a
 * state block, in that order throughout. Saving writes to whichever store is in use and updates
 * the memory as well; reloading rebuilds the user context from the store.
 */
#include "ui/LayoutManager.h"

#include "config/InternalConfigManager.h"
#include "preference/PreferenceManager.h"
#include "ui/window/WindowState.h"
#include "util/Assert.h"
#include "util/PythonModules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

// The built-in layouts live in this static library's resources.
static void initLayoutResources()
{
    // The macro has to be used outside any namespace, which is why this function stands before ui
    // opens. Without the call the linker may drop the resources of a static library.
    Q_INIT_RESOURCE(layouts);
}

namespace ui {

namespace {

const QString GEOMETRY_SUFFIX = QStringLiteral(".geo");
const QString STATE_SUFFIX = QStringLiteral(".sta");

bool readWhole(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    // Written aside and renamed, so a failed save never leaves half a layout behind.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

// The manager is made on the first call. Its constructor must not reach instance(), not even
// through a helper, because the static would then be entered again while it is being initialised;
// that is why the loading methods work on their own members.
std::shared_ptr<LayoutManager> LayoutManager::instance()
{
    static const std::shared_ptr<LayoutManager> manager(new LayoutManager);
    return manager;
}

LayoutManager::LayoutManager()
    : m_userName(util::currentUserName())
{
    // The resources have to be registered before the built-in folder is read, or it would look
    // empty.
    initLayoutResources();
    loadLayouts(BUILT_IN_LAYOUT_CONTEXT, QStringLiteral(":/resources/layouts"));
    reloadUserContext();
}

LayoutManager::~LayoutManager() = default;

// Creates the context when it is new and replaces a layout of the same name. applyLayout relies on
// the order: index 0 is the geometry, index 1 the state.
void LayoutManager::addLayout(const QString& context, const QString& name,
                              const QByteArray& geometry, const QByteArray& state)
{
    m_layouts[context][name] = {geometry, state};
}

bool LayoutManager::hasLayout(const QString& context, const QString& name) const
{
    return m_layouts.value(context).contains(name);
}

void LayoutManager::loadLayouts(const QString& context, const QString& folder)
{
    // Only pairs lying in the folder itself: a pair is read from there by its name.
    QStringList names;
    QDirIterator entries(folder, QDir::Files);
    while (entries.hasNext()) {
        const QString fileName = QFileInfo(entries.next()).fileName();
        // The geometry files decide which layouts exist: "wide.geo" gives the name "wide", for
        // which "wide.geo" and "wide.sta" are then read. A state file alone goes unnoticed, while
        // a geometry file alone causes a warning and is skipped.
        if (fileName.endsWith(GEOMETRY_SUFFIX))
            names.append(fileName.chopped(GEOMETRY_SUFFIX.size()));
    }
    for (const QString& name : names) {
        QByteArray geometry;
        QByteArray state;
        const QString base = QStringLiteral("%1/%2").arg(folder, name);
        if (!readWhole(base + GEOMETRY_SUFFIX, geometry)) {
            qWarning("Geometry file '%s' does not exist", qPrintable(base + GEOMETRY_SUFFIX));
            continue;
        }
        if (!readWhole(base + STATE_SUFFIX, state)) {
            qWarning("State file '%s' does not exist", qPrintable(base + STATE_SUFFIX));
            continue;
        }
        addLayout(context, name, geometry, state);
    }
}

void LayoutManager::applyLayout(window::WindowState* window, const QString& context,
                                const QString& name)
{
    const auto manager = instance();
    exception::assertCondition(window != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Trying to apply a layout to an invalid window"));
    exception::assertCondition(
        manager->hasLayout(context, name), QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("Trying to apply a missing layout ('%1::%2')").arg(context, name));
    const QList<QByteArray> blocks = manager->m_layouts.value(context).value(name);
    exception::assertCondition(
        blocks.size() == 2, QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("Layout data needs to be of size 2 not %1").arg(blocks.size()));
    // Only the state block goes to the window; the geometry block is not used here.
    window->restoreLayoutState(blocks.at(1));
}

// The name becomes part of a file name, so separators and the null character are refused, as are
// blank names and the two dot entries. Trimming serves the test only: " .. " is refused, but "my
// layout " is accepted and keeps its blank.
bool LayoutManager::isSafeLayoutName(const QString& name)
{
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && trimmed != QLatin1String(".") && trimmed != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0));
}

bool LayoutManager::writeLayoutFiles(const QString& folder, const QString& name,
                                     const QByteArray& geometry, const QByteArray& state)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable())
        return false;
    const QString base = QStringLiteral("%1/%2").arg(folder, name);
    return writeWhole(base + GEOMETRY_SUFFIX, geometry) && writeWhole(base + STATE_SUFFIX, state);
}

LayoutManager::SaveResult LayoutManager::saveLayout(window::WindowState* window,
                                                    const QString& name)
{
    if (!isSafeLayoutName(name))
        return SaveResult::InvalidName;
    const auto manager = instance();
    const QByteArray geometry = window->saveGeometry();
    const QByteArray state = window->saveLayoutState();
    bool written = false;
    if (config::InternalConfigManager::useCentralizedPreferences()) {
        // The database replaces a row of the same user and name.
        written = preference::PreferenceManager::addLayout(
            manager->m_userName, {name, geometry.toBase64(), state.toBase64()});
    } else {
        written = writeLayoutFiles(layoutsFolder(), name, geometry, state);
    }
    // The memory is updated even when writing failed, so after NotWritten the layout can still be
    // applied until the next reload.
    manager->addLayout(USER_LAYOUT_CONTEXT, name, geometry, state);
    return written ? SaveResult::Saved : SaveResult::NotWritten;
}

QStringList LayoutManager::layoutNames(const QString& context)
{
    const auto manager = instance();
    exception::assertCondition(
        manager->m_layouts.contains(context), QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("Invalid layout context '%1', available contexts are (%2)")
            .arg(context, manager->m_layouts.keys().join(QStringLiteral(", "))));
    return manager->m_layouts.value(context).keys();
}

void LayoutManager::reloadUserLayouts()
{
    instance()->reloadUserContext();
}

QString LayoutManager::layoutsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) +
           QStringLiteral("/Layouts");
}

void LayoutManager::reloadUserContext()
{
    // The empty context is put back at once, so layoutNames accepts it even when the user has no
    // layouts or the folder does not exist. Layouts that are only in memory are lost here.
    m_layouts.remove(USER_LAYOUT_CONTEXT);
    m_layouts.insert(USER_LAYOUT_CONTEXT, {});
    if (config::InternalConfigManager::useCentralizedPreferences()) {
        // Records hold both blocks as Base64 text, the counterpart of the encoding in saveLayout;
        // the files hold the raw bytes.
        for (const preference::LayoutRecord& record :
             preference::PreferenceManager::layouts(m_userName))
            addLayout(USER_LAYOUT_CONTEXT, record.name, QByteArray::fromBase64(record.geometry),
                      QByteArray::fromBase64(record.state));
    } else {
        loadLayouts(USER_LAYOUT_CONTEXT, layoutsFolder());
    }
}

} // namespace ui
