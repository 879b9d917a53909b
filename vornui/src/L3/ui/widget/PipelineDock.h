#pragma once

#include "preference/PreferenceManager.h"

#include <QDockWidget>
#include <QStringList>

class QListWidget;
class QTableWidget;
class QToolButton;

namespace ui {
namespace widget {

// The "Pipeline" dock: the pipeline developers and the system-wide pipeline variables of the
// central preference database. Every edit is written back at once.
class PipelineDock : public QDockWidget
{
    Q_OBJECT

public:
    explicit PipelineDock(QWidget* parent = nullptr);
    ~PipelineDock() override;

    // Reads both lists from the database and wires the buttons; called once, when shown.
    void initialize();

    // Developers.
    void loadDevelopers();
    void tidyDevelopers();
    void saveDevelopers();
    void addDeveloper();
    void removeDevelopers();

    // Variables. The table is rebuilt from the database after each structural change.
    void populateVariables();
    preference::PreferenceMap collectVariables() const;
    void saveVariableValues();
    void saveVariableTypes();
    void addVariable();
    // False (after the warning) when the store refused the name.
    bool addVariableNamed(const QString& name);
    void removeVariables();
    void renameVariable(int row, int column);

    QStringList variableNames() const { return m_variableNames; }
    // The value editor of a row; null for none.
    QWidget* variableEditor(int row) const;

private:
    struct Form;
    std::unique_ptr<Form> ui;
    QStringList m_developers;
    QStringList m_variableNames;
};

} // namespace widget
} // namespace ui
