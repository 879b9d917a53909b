#pragma once

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QLineEdit>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <memory>

class QDateTimeEdit;
class QLabel;
class QSpinBox;

namespace ui::widget::fieldtype {

// The editor of one advanced-filter row: it builds a frame for a column's values and reports
// the row's conditions (a filter token followed by a value) each time they change.
class FieldTypeWidget : public QObject
{
    Q_OBJECT

public:
    using Ptr = std::shared_ptr<FieldTypeWidget>;

    // A new parentless frame that the caller places and owns.
    virtual QFrame* createEditor(const QString& label, const QVariant& first,
                                 const QVariant& second) = 0;
    // A new editor of the same kind, in its initial state.
    virtual Ptr clone() const = 0;
    virtual void setConditions(const QStringList& conditions) = 0;

    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString& name) { m_fieldName = name; }
    QString label() const { return m_label; }

signals:
    void searchUpdated(const QStringList& searchTerm);

protected:
    QString m_fieldName;
    QString m_label;
};

// Date and number editors: a choice of comparison and two value editors, the second one shown
// only for the range choice.
class RangeTypeWidget : public FieldTypeWidget
{
    Q_OBJECT

public:
    void setConditions(const QStringList& conditions) override;

    QComboBox* choiceCombo() const { return m_choice; }
    QWidget* firstEditor() const { return m_first; }
    QWidget* secondEditor() const { return m_second; }

protected:
    // Texts in the order below: at most, at least, range.
    RangeTypeWidget(const QStringList& choiceTexts, const QString& editorNames);

    QFrame* buildFrame(const QString& label, int comboWidth, QWidget* first, QWidget* second);
    void rebuild();

    virtual QString valueText(QWidget* editor) const = 0;
    // Sets the editor from an operand; false when the operand does not fit.
    virtual bool setValueText(QWidget* editor, const QString& text) = 0;

    QStringList m_choiceTexts;
    QString m_editorNames;
    QPointer<QComboBox> m_choice;
    QPointer<QWidget> m_first;
    QPointer<QWidget> m_second;
    QPointer<QLabel> m_and;
};

class DateTypeWidget : public RangeTypeWidget
{
    Q_OBJECT

public:
    DateTypeWidget();
    QFrame* createEditor(const QString& label, const QVariant& first,
                         const QVariant& second) override;
    Ptr clone() const override;

public slots:
    void updateSearch(const QDateTime& value);

protected:
    QString valueText(QWidget* editor) const override;
    bool setValueText(QWidget* editor, const QString& text) override;
};

class IntTypeWidget : public RangeTypeWidget
{
    Q_OBJECT

public:
    IntTypeWidget();
    QFrame* createEditor(const QString& label, const QVariant& first,
                         const QVariant& second) override;
    Ptr clone() const override;

public slots:
    void updateSearch(int value);

protected:
    QString valueText(QWidget* editor) const override;
    bool setValueText(QWidget* editor, const QString& text) override;
};

class StringTypeWidget : public FieldTypeWidget
{
    Q_OBJECT

public:
    ~StringTypeWidget() override;
    QFrame* createEditor(const QString& label, const QVariant& first,
                         const QVariant& second) override;
    Ptr clone() const override;
    void setConditions(const QStringList& conditions) override;

    QLineEdit* lineEdit() const { return m_edit; }

private:
    void rebuild(const QString& text);

    QPointer<QLineEdit> m_edit;
};

// One editor of each kind by the value type it edits; rows clone theirs from here.
const QMap<int, FieldTypeWidget::Ptr>& fieldTypePrototypes();
// A fresh editor for a sample value: dates, whole numbers, anything else as text.
FieldTypeWidget::Ptr editorFor(const QVariant& sample);

} // namespace ui::widget::fieldtype
