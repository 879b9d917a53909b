#pragma once

#include "model/LevelFunction.h"
#include "preference/TreeModelPreset.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace ui::widget {

using NamedLevelFunctions = QVector<QPair<QString, LevelFunction>>;

// The user's own Python level functions of a kind, from the preference database. Rows stored
// under another account are never taken: their code would run in this user's session.
NamedLevelFunctions storedLevelFunctions(const QString& userName, const QString& kind);

// Where the level choosers go after the level functions changed: a chooser keeps its text
// while a function of that name exists, otherwise it takes the name now standing at its old
// index (clamped), and the old text is recorded as renamed to it.
struct LevelRemap
{
    QStringList levels;
    QMap<QString, QString> renames;
};
LevelRemap remapLevels(const QList<QPair<int, QString>>& choosers, const QStringList& names);

// Applies the renames to the presets' level lists; returns the presets that changed.
QList<preference::TreeModelPreset> renamePresetLevels(QList<preference::TreeModelPreset>& presets,
                                                      const QMap<QString, QString>& renames);

} // namespace ui::widget
