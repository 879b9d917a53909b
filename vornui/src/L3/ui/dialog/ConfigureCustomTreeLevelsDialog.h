#pragma once

#include "model/LevelFunction.h"

#include <QDialog>
#include <QMap>
#include <QPair>
#include <QStringList>
#include <QVector>

class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace ui::widget {
class CodeEditor;
}

namespace ui::dialog {

// Lets the user remove saved tree presets and add, rename, edit and remove their own Python
// level functions. Presets are removed from the database at once; level functions are only
// handed back, for the caller to store.
class ConfigureCustomTreeLevelsDialog : public QDialog
{
    Q_OBJECT

public:
    ConfigureCustomTreeLevelsDialog(const QStringList& presetNames,
                                    const QVector<QPair<QString, LevelFunction>>& levelFunctions,
                                    const QString& kind, QWidget* parent = nullptr);
    ~ConfigureCustomTreeLevelsDialog() override;

    QMap<QString, LevelFunction> levelFunctions() const;
    bool levelFunctionsChanged() const { return m_levelFunctionsChanged; }
    bool presetsChanged() const { return m_presetsChanged; }

    QListWidget* presetList() const { return m_presetList; }
    QListWidget* levelFunctionList() const { return m_levelFunctionList; }
    widget::CodeEditor* codeEditor() const { return m_codeEditor; }

    void removeSelectedPresets();
    void addLevelFunction();
    void removeSelectedLevelFunctions();

private:
    void storeEditedCode();
    void showLevelFunction(QListWidgetItem* current);
    void renameLevelFunction(QListWidgetItem* item);
    bool confirmRemoval(const QString& what, const QStringList& names);

    QListWidget* m_presetList = nullptr;
    QListWidget* m_levelFunctionList = nullptr;
    widget::CodeEditor* m_codeEditor = nullptr;
    QToolButton* m_removePresetButton = nullptr;
    QToolButton* m_addLevelFunctionButton = nullptr;
    QToolButton* m_removeLevelFunctionButton = nullptr;
    QString m_kind;
    bool m_presetsChanged = false;
    bool m_levelFunctionsChanged = false;
};

} // namespace ui::dialog
