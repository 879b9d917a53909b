/*
 * Translates between a reservations text and three controls: spin boxes for processors and memory,
 * and a check box for the "+" after the processor count. composedText leaves out a resource whose
 * spin box is at 0, and fillControls sets 0 for a resource the text does not name, so the two
 * agree on what 0 means.
 */
#include "ui/widget/ReservationsWidget.h"

#include "ui_ReservationsWidget.h"

#include <QRegularExpression>

namespace ui::widget {

namespace {

QRegularExpressionMatch reservationMatch(const QString& pattern, const QString& text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::DotMatchesEverythingOption)
        .match(text);
}

// Compares what the spin box holds afterwards, not the value asked for, since the box clamps to
// its range. At a maximum of 64 and already holding 64, a request for 100 changes nothing and
// gives false.
bool setSpin(QSpinBox* spin, int value)
{
    const int before = spin->value();
    spin->setValue(value);
    return spin->value() != before;
}

} // namespace

ReservationsWidget::ReservationsWidget(QWidget* parent)
    : ClauseLineWidget(parent)
    , m_form(std::make_unique<::Ui::ReservationsWidget>())
{
    m_form->setupUi(this);
    attachForm(m_form->lineEdit, m_form->reservationsFrame, m_form->selectButton,
               {m_form->hostMemorySpin, m_form->hostProcessorsSpin, m_form->allProcessorsCheck});
    // This signal comes on Enter or loss of focus, so half-typed numbers are not written to the
    // line.
    connect(m_form->hostMemorySpin, &QSpinBox::editingFinished, this,
            &ReservationsWidget::updateLineEdit);
    connect(m_form->hostProcessorsSpin, &QSpinBox::editingFinished, this,
            &ReservationsWidget::updateLineEdit);
    connect(m_form->allProcessorsCheck, &QCheckBox::stateChanged, this,
            &ReservationsWidget::updateLineEdit);
}

ReservationsWidget::~ReservationsWidget() = default;

QString ReservationsWidget::composedText() const
{
    // The sign belongs to the processor clause alone; with 0 processors the check box adds nothing
    // to the text.
    const QString suffix =
        m_form->allProcessorsCheck->isChecked() ? QStringLiteral("+") : QString();
    QStringList clauses;
    if (m_form->hostProcessorsSpin->value() > 0)
        clauses << QStringLiteral("host.processors=%1%2")
                       .arg(m_form->hostProcessorsSpin->value())
                       .arg(suffix);
    if (m_form->hostMemorySpin->value() > 0)
        clauses << QStringLiteral("host.memory=%1").arg(m_form->hostMemorySpin->value());
    return clauses.join(QStringLiteral(", "));
}

bool ReservationsWidget::fillControls(const QString& text)
{
    bool changed = false;
    // From "host.processors=4+, host.memory=2048" this captures "4" and "+", which sets the spin
    // box to 4 and ticks the check box.
    const QRegularExpressionMatch processors =
        reservationMatch(QStringLiteral(".*host.processors=(\\d+)(\\+)*.*"), text);
    changed |= setSpin(m_form->hostProcessorsSpin,
                       processors.hasMatch() ? processors.captured(1).toInt() : 0);
    const bool all = processors.hasMatch() && !processors.captured(2).isEmpty();
    if (m_form->allProcessorsCheck->isChecked() != all) {
        m_form->allProcessorsCheck->setChecked(all);
        changed = true;
    }
    const QRegularExpressionMatch memory =
        reservationMatch(QStringLiteral(".*host.memory=(\\d+).*"), text);
    changed |= setSpin(m_form->hostMemorySpin, memory.hasMatch() ? memory.captured(1).toInt() : 0);
    return changed;
}

} // namespace ui::widget
