/*
 * Wraps a combo box whose entries may stand for values other than the texts they show. The box
 * holds what is displayed, while two parallel lists hold the item texts and their values; the
 * value list is either empty, so that texts are their own values, or as long as the item list.
 */
#include "ui/widget/ComboWidget.h"

#include "util/Assert.h"

#include <QComboBox>
#include <QLineEdit>

namespace ui::widget {

ComboWidget::ComboWidget(QWidget* parent)
    : Widget(parent)
    , m_combo(new QComboBox(this))
{
    m_combo->setObjectName(QStringLiteral("comboBox"));
    setUpEditorRow(m_combo, QSize());
    resize(400, 20);
    connect(m_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ComboWidget::currentIndexChanged);
    connect(m_combo, &QComboBox::currentTextChanged, this, &ComboWidget::currentTextChanged);
}

ComboWidget::~ComboWidget() = default;

void ComboWidget::setItems(const QStringList& items, const QStringList& values)
{
    m_items = items;
    m_values = values;
    if (!m_values.isEmpty()) {
        // Three items with the single value "a" get the values "a", "" and ""; a fourth value for
        // three items is cut off.
        while (m_values.size() < m_items.size())
            m_values.append(QString());
        m_values = m_values.mid(0, m_items.size());
    }
    // The lists are replaced before the box is refilled, because refilling emits the change
    // signals and a listener may ask for the current value right then.
    m_combo->clear();
    m_combo->addItems(m_items);
}

void ComboWidget::clear()
{
    m_items.clear();
    m_values.clear();
    m_combo->clear();
}

void ComboWidget::addItem(const QString& text)
{
    m_combo->addItem(text);
}

int ComboWidget::count() const
{
    return m_combo->count();
}

QString ComboWidget::currentValue() const
{
    const QString text = m_combo->currentText();
    if (m_values.isEmpty())
        return text;
    // The lookup goes by text, so where two entries show the same text the first one's value is
    // returned for both.
    const int position = m_items.indexOf(text);
    // An editable box holds what the user typed: that text is the value.
    if (position < 0)
        return text;
    exception::assertCondition(
        position < m_values.size(), QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("The position (%1) of '%2' in a combo is greater than the number of "
                       "values (%3)")
            .arg(position)
            .arg(text)
            .arg(m_values.size()));
    return m_values.at(position);
}

QString ComboWidget::valueAt(int index) const
{
    if (index < 0)
        return QString();
    exception::assertCondition(
        index < count(), QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("The index (%1) requested for combo is greater than the number of items "
                       "(%2)")
            .arg(index)
            .arg(count()));
    if (m_values.isEmpty())
        return m_combo->itemText(index);
    // An entry appended by addItem lies past the end of the values; value() then gives an empty
    // text where at() would fail.
    return m_values.value(index);
}

QString ComboWidget::currentText() const
{
    return m_combo->currentText();
}

int ComboWidget::currentIndex() const
{
    return m_combo->currentIndex();
}

bool ComboWidget::isEditable() const
{
    return m_combo->isEditable();
}

void ComboWidget::setEditable(bool editable)
{
    m_combo->setEditable(editable);
    // A combo box has a line edit only while it is editable, so the policy is set anew each time
    // editing is switched on.
    if (QLineEdit* edit = m_combo->lineEdit())
        edit->setContextMenuPolicy(Qt::NoContextMenu);
}

QLineEdit* ComboWidget::lineEdit() const
{
    return m_combo->lineEdit();
}

void ComboWidget::setCurrentIndex(int index)
{
    m_combo->setCurrentIndex(index);
}

void ComboWidget::setCurrentText(const QString& text)
{
    m_combo->setCurrentText(text);
}

void ComboWidget::setInsertAlphabetically()
{
    m_combo->setInsertPolicy(QComboBox::InsertAlphabetically);
}

} // namespace ui::widget
