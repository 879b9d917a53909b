/*
 * Offers three ways to state a slot count and converts the chosen one into a number for a worker
 * of a given size. Choosing a radio button enables its own spin box and disables the other two, so
 * just the box that counts can be edited. The constructor wires this up, and lockedSlotCount reads
 * the widgets directly, so one dialog can give the count for several workers of different sizes.
 */
#include "ui/dialog/PartialLockWorkerDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QSpacerItem>
#include <QSpinBox>

namespace ui::dialog {

namespace {

QSpinBox* spinBox(QWidget* parent, const char* name, int maximum, bool enabled)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(0, maximum);
    spin->setEnabled(enabled);
    return spin;
}

// Acts only on the button that becomes checked: the one losing its check emits toggled as well,
// and that signal must not touch the boxes. own has to be in all, or choosing this button would
// leave its box disabled.
QRadioButton* radio(QWidget* parent, const char* name, const QString& text, QSpinBox* own,
                    const QList<QSpinBox*>& all)
{
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(QLatin1String(name));
    QObject::connect(button, &QRadioButton::toggled, parent, [own, all](bool checked) {
        if (!checked)
            return;
        for (QSpinBox* spin : all)
            spin->setEnabled(spin == own);
    });
    return button;
}

} // namespace

PartialLockWorkerDialog::PartialLockWorkerDialog(int maximumSlots, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PartialLockWorkerDialog"));
    setWindowTitle(QStringLiteral("Partial Lock Worker(s)"));
    m_lockSlotsSpin = spinBox(this, "lockSlotsSpin", maximumSlots, true);
    m_lockAllSlotsExceptSpin = spinBox(this, "lockAllSlotsExceptSpin", maximumSlots, false);
    m_lockPercentSpin = spinBox(this, "lockPercentSpin", 100, false);
    m_lockPercentSpin->setSingleStep(10);
    m_lockPercentSpin->setSuffix(QStringLiteral("%"));
    const QList<QSpinBox*> spins{m_lockSlotsSpin, m_lockAllSlotsExceptSpin, m_lockPercentSpin};
    m_lockSlotsRadio =
        radio(this, "lockSlotsRadio", QStringLiteral("Lock slots"), m_lockSlotsSpin, spins);
    m_lockAllSlotsExceptRadio =
        radio(this, "lockAllSlotsExceptRadio", QStringLiteral("Lock all slots except"),
              m_lockAllSlotsExceptSpin, spins);
    m_lockPercentRadio =
        radio(this, "lockPercentRadio", QStringLiteral("Lock  percent"), m_lockPercentSpin, spins);
    // Checked after the handlers are connected, so the starting state goes through the same code
    // as a click.
    m_lockSlotsRadio->setChecked(true);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_lockSlotsRadio, 0, 0);
    grid->addWidget(m_lockSlotsSpin, 0, 1);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    grid->addWidget(m_lockAllSlotsExceptRadio, 1, 0);
    grid->addWidget(m_lockAllSlotsExceptSpin, 1, 1);
    grid->addWidget(m_lockPercentRadio, 2, 0);
    grid->addWidget(m_lockPercentSpin, 2, 1);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    grid->addWidget(buttons, 4, 0, 1, 3);
    // 250 x 145, fixed, unless this system's fonts need more room: a cut label hides the choice.
    setFixedSize(sizeHint().expandedTo(QSize(250, 145)));
}

int PartialLockWorkerDialog::lockedSlotCount(int n) const
{
    if (m_lockSlotsRadio->isChecked())
        return m_lockSlotsSpin->value();
    // Goes negative when the box holds more than n: a worker with 2 slots and a box at 3 gives -1.
    // A caller that needs 0 to n has to bound the result.
    if (m_lockAllSlotsExceptRadio->isChecked())
        return n - m_lockAllSlotsExceptSpin->value();
    // Rounds to the nearest slot, halves up: 50% of 5 is 2.5, plus 0.5 is 3; 30% of 8 is 2.4, plus
    // 0.5 is 2.9, cut to 2.
    const float share = float(m_lockPercentSpin->value()) / 100.0f * float(n);
    return int(double(share) + 0.5);
}

} // namespace ui::dialog
