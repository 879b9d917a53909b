#pragma once

#include "ui/widget/Widget.h"

#include "python/Object.h"

class QLineEdit;
class QTableWidget;
class QToolButton;

namespace ui::widget {

// A text naming some of a set of names, joined by a separator ("lineEdit"). The "..." button
// swaps the line for a list of every name the selector callable offers ("valueTable"), each
// with a check box or a radio button; each click rewrites the text.
class SelectorStringWidget : public Widget
{
    Q_OBJECT

public:
    SelectorStringWidget(const python::Object& selector, const QString& separator,
                         QWidget* parent = nullptr);
    ~SelectorStringWidget() override;

    void setMultipleSelection(bool multiple) { m_multipleSelection = multiple; }
    bool multipleSelection() const { return m_multipleSelection; }
    void setText(const QString& text);
    QString text() const;
    bool isListShown() const;

    QLineEdit* lineEdit() const { return m_line; }
    QTableWidget* valueTable() const { return m_table; }
    QToolButton* selectButton() const { return m_select; }

    // The names a text selects: white space and case do not matter.
    static QStringList selectedNames(const QString& text, const QString& separator);

signals:
    void textChanged(const QString& text);

public slots:
    void toggleList();

private:
    QStringList availableNames() const;
    void rebuildText();

    python::Object m_selector;
    QString m_separator;
    QLineEdit* m_line;
    QTableWidget* m_table;
    QToolButton* m_select;
    bool m_multipleSelection = false;
};

} // namespace ui::widget
