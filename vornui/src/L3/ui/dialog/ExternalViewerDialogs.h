#pragma once

#include "ui/ExternalViewer.h"

#include <QDialog>

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace ui::dialog {

// Edits one external viewer: its name, its program (typed or browsed for) and its argument
// template, into which the "+" menu inserts the frame keys.
class AddExternalViewerDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AddExternalViewerDialog(QWidget* parent = nullptr);
    AddExternalViewerDialog(const QString& name, const QString& executable,
                            const QString& arguments, QWidget* parent = nullptr);
    ~AddExternalViewerDialog() override;

    QString name() const;
    QString executable() const;
    QString arguments() const;

    // The frame keys in the order the menu offers them.
    static const QStringList& frameKeyNames();

    QMenu* variableMenu() const { return m_variableMenu; }
    void insertVariable(const QString& key);
    void browseForExecutable();

private:
    void buildForm();

    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_executableEdit = nullptr;
    QPlainTextEdit* m_commandLineText = nullptr;
    QPushButton* m_browseButton = nullptr;
    QToolButton* m_addVariableButton = nullptr;
    QMenu* m_variableMenu = nullptr;
};

// The list of external viewers with an enabled box each; viewers are added, edited (double
// click) and removed on the dialog's own copy, which the caller stores when it closes.
class ConfigureExternalViewersDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigureExternalViewersDialog(const ExternalViewers& viewers,
                                            QWidget* parent = nullptr);
    ~ConfigureExternalViewersDialog() override;

    // The dialog's list, with the enabled states of the table's boxes.
    ExternalViewers viewers();

    QTableWidget* table() const { return m_table; }
    void addViewer();
    void removeSelectedViewers();
    void editViewer(int row);

private:
    void refreshTable();
    // The boxes' states into the list, so a later add, edit or removal keeps them.
    void takeCheckStates();

    ExternalViewers m_viewers;
    QTableWidget* m_table = nullptr;
};

} // namespace ui::dialog
