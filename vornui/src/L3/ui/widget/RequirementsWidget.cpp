/*
 * Translates between a requirements expression and three controls, a host system combo box and two
 * check boxes. composedText builds the expression from the controls, and fillControls reads one
 * back into them and answers whether a control changed. A change in one of the controls calls the
 * inherited updateLineEdit.
 */
#include "ui/widget/RequirementsWidget.h"

#include "ui_RequirementsWidget.h"

#include <QRegularExpression>

namespace ui::widget {

namespace {

const QString ONE_OF_A_KIND = QStringLiteral("not(job.kind in host.duty.kind)");
const QString EMPTY_WORKER = QStringLiteral("host.processors.used=0");

// The pattern must match the whole text, line breaks included, so callers put ".*" around what
// they look for. The capture is written only on a match.
bool requirementMatches(const QString& pattern, const QString& text, QString* capture = nullptr)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                           QRegularExpression::DotMatchesEverythingOption)
            .match(text);
    if (match.hasMatch() && capture)
        *capture = match.captured(1);
    return match.hasMatch();
}

bool setCheckState(QCheckBox* box, bool checked)
{
    if (box->isChecked() == checked)
        return false;
    box->setChecked(checked);
    return true;
}

} // namespace

RequirementsWidget::RequirementsWidget(QWidget* parent)
    : ClauseLineWidget(parent)
    , m_form(std::make_unique<::Ui::RequirementsWidget>())
{
    m_form->setupUi(this);
    attachForm(m_form->lineEdit, m_form->requirementsFrame, m_form->selectButton,
               {m_form->hostOsCombo, m_form->oneOfAKindCheck, m_form->onlyStartOnEmptyWorkerCheck});
    connect(m_form->hostOsCombo, &QComboBox::currentTextChanged, this,
            &RequirementsWidget::updateLineEdit);
    connect(m_form->oneOfAKindCheck, &QCheckBox::stateChanged, this,
            &RequirementsWidget::updateLineEdit);
    connect(m_form->onlyStartOnEmptyWorkerCheck, &QCheckBox::stateChanged, this,
            &RequirementsWidget::updateLineEdit);
}

RequirementsWidget::~RequirementsWidget() = default;

QString RequirementsWidget::composedText() const
{
    QStringList clauses;
    if (!m_form->hostOsCombo->currentText().isEmpty())
        clauses << QStringLiteral("host.os=%1").arg(m_form->hostOsCombo->currentText());
    if (m_form->oneOfAKindCheck->isChecked())
        clauses << ONE_OF_A_KIND;
    if (m_form->onlyStartOnEmptyWorkerCheck->isChecked())
        clauses << EMPTY_WORKER;
    return clauses.join(QStringLiteral(" && "));
}

bool RequirementsWidget::fillControls(const QString& text)
{
    QString compact = text;
    // Spacing must not matter, and a space in place of "&&" then ends each clause. "host.os =
    // linux && host.processors.used=0" becomes "host.os=linux host.processors.used=0", from which
    // the pattern below captures "linux".
    compact.remove(QRegularExpression(QStringLiteral("\\s+")));
    compact.replace(QStringLiteral("&&"), QStringLiteral(" "));

    bool changed = false;
    QString os;
    if (requirementMatches(QStringLiteral(".*host.os=(\\S+).*"), compact, &os)) {
        // The search ignores case. An unknown name gives -1 and, like the first entry, leaves the
        // combo box as it is.
        const int index = m_form->hostOsCombo->findText(os, Qt::MatchFixedString);
        if (index > 0 && index != m_form->hostOsCombo->currentIndex()) {
            m_form->hostOsCombo->setCurrentIndex(index);
            changed = true;
        }
    }
    // The compacted text has no spaces inside a clause, so the constant must lose its own before
    // the two are compared.
    QString oneOfAKind = ONE_OF_A_KIND;
    oneOfAKind.remove(QLatin1Char(' '));
    changed |= setCheckState(m_form->oneOfAKindCheck, compact.contains(oneOfAKind));
    changed |=
        setCheckState(m_form->onlyStartOnEmptyWorkerCheck,
                      requirementMatches(QStringLiteral(".*host.processors.used=0.*"), compact));
    return changed;
}

} // namespace ui::widget
