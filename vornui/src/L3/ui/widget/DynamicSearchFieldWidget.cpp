/*
 * Wraps one type-specific editor and turns its bare conditions into search text for a named field.
 * The type of the first sample value picks the editor, and its reports go through updateCondition,
 * which stores the joined text and emits it. The editor object and the frame it creates are
 * separate: the frame sits in this widget's layout, while m_editor holds the logic.
 */
#include "ui/widget/DynamicSearchFieldWidget.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"

#include <QFrame>
#include <QHBoxLayout>

namespace ui::widget {

DynamicSearchFieldWidget::DynamicSearchFieldWidget(const QString& fieldName, const QString& label,
                                                   const QVariant& firstValue,
                                                   const QVariant& secondValue, QWidget* parent)
    : QWidget(parent)
    , m_editor(fieldtype::editorFor(firstValue))
    , m_fieldName(fieldName)
    , m_firstValue(firstValue)
    , m_secondValue(secondValue)
{
    setObjectName(QStringLiteral("DynamicSearchFieldWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(290, 30);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setMaximumHeight(30);
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::NoFrame);
    outer->addWidget(frame);
    auto* inner = new QHBoxLayout(frame);
    inner->setObjectName(QStringLiteral("horizontalLayout_2"));
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    m_fieldLayout = new QHBoxLayout;
    m_fieldLayout->setObjectName(QStringLiteral("fieldLayout"));
    m_fieldLayout->setSpacing(0);
    inner->addLayout(m_fieldLayout);

    // Connected before createEditor, because the number and date editors report their starting
    // range while being built; otherwise the row's condition would stay empty until the user
    // changed something.
    connect(m_editor.get(), &fieldtype::FieldTypeWidget::searchUpdated, this,
            &DynamicSearchFieldWidget::updateCondition);
    m_editor->setFieldName(fieldName);
    m_fieldLayout->addWidget(m_editor->createEditor(label, firstValue, secondValue));
}

DynamicSearchFieldWidget::~DynamicSearchFieldWidget()
{
    // The editor's widgets go with this one; its reports must not reach a half-gone row.
    if (m_editor)
        m_editor->disconnect(this);
}

void DynamicSearchFieldWidget::updateCondition(const QStringList& conditions)
{
    // The lower-cased field name goes before each condition, so a range on Frames becomes two
    // terms, both starting with frames, joined by the configured separator.
    const QString field = m_fieldName.toLower();
    QStringList terms;
    terms.reserve(conditions.size());
    for (const QString& condition : conditions)
        terms.append(QStringLiteral("%1%2").arg(field, condition));
    m_condition =
        terms.join(config::ConfigManager::get(UI_FILTER_TERM_SEPARATOR)->value().toString());
    emit searchUpdated(m_condition);
}

} // namespace ui::widget
