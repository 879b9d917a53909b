/*
 * Loads a user's stored level functions and keeps level choosers and presets consistent when the
 * available names change. The renames that remapLevels() records are the input for
 * renamePresetLevels().
 */
#include "ui/widget/ListDockLevels.h"

#include "preference/PreferenceManager.h"

namespace ui::widget {

NamedLevelFunctions storedLevelFunctions(const QString& userName, const QString& kind)
{
    NamedLevelFunctions functions;
    // With no user name, a row stored without an owner would otherwise match.
    if (userName.isEmpty())
        return functions;
    const auto rows = preference::PreferenceManager::treeModelLevelFunctions(userName, kind);
    for (const auto& row : rows) {
        if (row.username.compare(userName, Qt::CaseInsensitive) != 0)
            continue;
        functions.append({row.name, LevelFunction(LevelKeyFunction(row.python),
                                                  LevelFunction::defaultOrderFunction())});
    }
    return functions;
}

LevelRemap remapLevels(const QList<QPair<int, QString>>& choosers, const QStringList& names)
{
    LevelRemap remap;
    for (const auto& chooser : choosers) {
        if (names.contains(chooser.second)) {
            remap.levels.append(chooser.second);
            continue;
        }
        if (names.isEmpty())
            continue;
        // With names A and B, a chooser at index 3 is clamped to 1 and becomes B; index -1 becomes
        // A. With no names at all, choosers are skipped and the result is empty.
        const QString renamed = names.at(qBound(0, chooser.first, int(names.size()) - 1));
        remap.levels.append(renamed);
        remap.renames.insert(chooser.second, renamed);
    }
    return remap;
}

// Edits the presets in place and returns copies of the altered ones. Each level is looked up once,
// so renames A to B and B to C turn A into B, not C.
QList<preference::TreeModelPreset> renamePresetLevels(QList<preference::TreeModelPreset>& presets,
                                                      const QMap<QString, QString>& renames)
{
    QList<preference::TreeModelPreset> changed;
    for (auto& preset : presets) {
        bool touched = false;
        for (QString& level : preset.state) {
            const auto found = renames.constFind(level);
            if (found != renames.cend()) {
                level = found.value();
                touched = true;
            }
        }
        if (touched)
            changed.append(preset);
    }
    return changed;
}

} // namespace ui::widget
