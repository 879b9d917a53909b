#pragma once

#include "ui/widget/FieldTypeWidget.h"

#include <QVariant>
#include <QWidget>

class QHBoxLayout;

namespace ui::widget {

// One row of the advanced filter: the editor that suits a column's values, and the row's
// condition text built from what the editor reports.
class DynamicSearchFieldWidget : public QWidget
{
    Q_OBJECT

public:
    DynamicSearchFieldWidget(const QString& fieldName, const QString& label,
                             const QVariant& firstValue, const QVariant& secondValue,
                             QWidget* parent = nullptr);
    ~DynamicSearchFieldWidget() override;

    QString condition() const { return m_condition; }
    QString fieldName() const { return m_fieldName; }
    fieldtype::FieldTypeWidget* editor() const { return m_editor.get(); }

signals:
    void searchUpdated(const QString& searchTerm);

private:
    void updateCondition(const QStringList& conditions);

    fieldtype::FieldTypeWidget::Ptr m_editor;
    QHBoxLayout* m_fieldLayout = nullptr;
    QString m_fieldName;
    QString m_condition;
    QVariant m_firstValue;
    QVariant m_secondValue;
};

} // namespace ui::widget
