#pragma once

#include <QDialog>

class QRadioButton;
class QSpinBox;

namespace ui::dialog {

// Asks how many slots of the selected workers to lock; the spin boxes are bounded by the
// largest worker of the selection.
class PartialLockWorkerDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PartialLockWorkerDialog(int maximumSlots, QWidget* parent = nullptr);

    // Slots to lock on a worker with n slots, as the chosen mode computes it (not clamped).
    int lockedSlotCount(int n) const;

private:
    QRadioButton* m_lockSlotsRadio;
    QSpinBox* m_lockSlotsSpin;
    QRadioButton* m_lockAllSlotsExceptRadio;
    QSpinBox* m_lockAllSlotsExceptSpin;
    QRadioButton* m_lockPercentRadio;
    QSpinBox* m_lockPercentSpin;
};

} // namespace ui::dialog
