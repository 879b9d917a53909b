#pragma once

#include "ui/widget/CustomModelViewDock.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>

class QComboBox;
class QFrame;
class QTableWidget;
class QToolButton;

namespace ui::widget {

class DynamicSearchFieldWidget;

// The list dock's pop-up that composes the search text field by field: one row per chosen
// column, each with an editor for the column's values.
class AdvancedFilterWidget : public AdvancedFilterPopup
{
    Q_OBJECT

public:
    explicit AdvancedFilterWidget(QWidget* parent = nullptr);
    ~AdvancedFilterWidget() override;

    // Gives every list dock made from now on a pop-up of this kind.
    static void registerWithListDocks();

    void setModel(const std::shared_ptr<model::VornItemModel>& model) override;
    void clear() override;
    void showPopup();

    QString searchText() const;
    QStringList offeredFields() const { return m_offeredFields; }
    QStringList usedFields() const { return m_usedFields; }
    QList<DynamicSearchFieldWidget*> rowEditors() const { return m_rowEditors; }
    QComboBox* addFieldCombo() const { return m_addFieldCombo; }
    QTableWidget* searchTermsTable() const { return m_table; }

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildForm();
    void addField(const QString& field, const QMap<QString, int>& headerColumns);
    void removeField(const QString& field);
    void clearFields();
    void rebuildCombo();
    void emitSearchText();
    void fitToRows();
    QVariant sampleOf(int column) const;

    std::shared_ptr<model::VornItemModel> m_model;
    QList<DynamicSearchFieldWidget*> m_rowEditors;
    QStringList m_offeredFields;
    QStringList m_usedFields;
    QFrame* m_frame = nullptr;
    QComboBox* m_addFieldCombo = nullptr;
    QToolButton* m_syncButton = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QTableWidget* m_table = nullptr;
    QToolButton* m_clearButton = nullptr;
};

} // namespace ui::widget
