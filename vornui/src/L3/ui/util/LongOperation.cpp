/*
 * Keeps the window answering while one long operation holds the GUI thread. The outermost
 * LongOperation shows the dialog and sets two hooks, in the farm's Python module and in the
 * conversions, which process Qt events; its destructor removes both before it deletes the dialog.
 * Nested objects only count in g_depth and reach the dialog through g_dialog. Neither variable has
 * a lock, so they belong to the GUI thread.
 */
#include "ui/util/LongOperation.h"

#include "logging/TimedTasks.h"
#include "python/Conversion.h"
#include "python/Module.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QProgressDialog>

#include <algorithm>
#include <limits>

namespace ui::util {

namespace {

// Number of living LongOperation objects: going from 0 to 1 opens the dialog, from 1 to 2 does
// not.
int g_depth = 0;
// Turns null when the dialog is deleted, be it by its operation or by its parent widget.
QPointer<QProgressDialog> g_dialog;

// Stays up until the operation ends: neither Escape nor the window's close button ends it.
class OperationDialog : public QProgressDialog
{
public:
    // The range 0 to 0 makes the bar a busy indicator without a percentage.
    OperationDialog(const QString& text, QWidget* parent)
        : QProgressDialog(text, QString(), 0, 0, parent)
    {
        setObjectName(QStringLiteral("longOperationProgress"));
        setWindowTitle(QStringLiteral("Please wait"));
        setCancelButton(nullptr);
        setAutoClose(false);
        setAutoReset(false);
        setMinimumDuration(0);
        setWindowModality(Qt::ApplicationModal);
    }

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            return;
        QProgressDialog::keyPressEvent(event);
    }
};

// The farm's Python module calls the waiter while a request of this thread waits; a module
// without that face simply blocks.
void setFarmWaiter(bool on)
{
    static const python::Module module = python::Module::create();
    module.exec(QStringLiteral("try:\n"
                               "    import vn as _vn_farm\n"
                               "    _vn_set = getattr(_vn_farm, 'setwaiter', None)\n"
                               "except ImportError:\n"
                               "    _vn_set = None\n"
                               "if _vn_set is not None:\n"
                               "    if _vn_on:\n"
                               "        from PySide2.QtCore import QCoreApplication as _vn_app\n"
                               "        _vn_set(_vn_app.processEvents)\n"
                               "    else:\n"
                               "        _vn_set(None)\n"),
                QStringLiteral("<long operation>"), {{QStringLiteral("_vn_on"), on}});
}

} // namespace

LongOperation::LongOperation(QWidget* parent, const QString& text)
    : m_outermost(g_depth++ == 0)
{
    if (!m_outermost)
        return;
    m_dialog = new OperationDialog(text, parent);
    g_dialog = m_dialog;
    m_dialog->show();
    setFarmWaiter(true);
    // A long job converted between Python and Qt lets the window answer on the way.
    python::setConversionPause(&LongOperation::answer);
}

LongOperation::~LongOperation()
{
    // Nested objects must count down too, so this comes before the early return.
    --g_depth;
    if (!m_outermost)
        return;
    python::setConversionPause({});
    setFarmWaiter(false);
    delete m_dialog.data();
}

void LongOperation::setText(const QString& text)
{
    if (g_dialog)
        g_dialog->setLabelText(text);
}

void LongOperation::answer()
{
    if (g_depth > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void LongOperation::release(QVariant& value)
{
    // Items freed between two answers: a few ms of work.
    constexpr int kSlice = 16384;
    if (value.userType() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        // Drops the variant's own reference first; otherwise `map` would be a second owner and
        // always look shared.
        value = QVariant();
        // Shared with someone else, the map frees nothing here.
        if (!map.isDetached())
            return;
        for (auto it = map.begin(); it != map.end(); ++it)
            release(*it);
        return;
    }
    if (value.userType() != QMetaType::QVariantList) {
        value = QVariant();
        return;
    }
    QVariantList list = value.toList();
    value = QVariant();
    if (!list.isDetached())
        return;
    while (!list.isEmpty()) {
        // Cuts from the back, so no remaining item has to move. 40000 items go in slices of 16384,
        // 16384 and 7232.
        const int cut = std::max(0, list.size() - kSlice);
        for (int i = cut; i < list.size(); ++i)
            release(list[i]);
        list.erase(list.begin() + cut, list.end());
        answer();
    }
}

void LongOperation::runTask(const std::function<void()>& task)
{
    // The largest possible timeout, so in practice the task has no time limit.
    logging::runWithTimeout(
        std::numeric_limits<quint64>::max(), task, [] {}, [] {});
}

bool LongOperation::isRunning()
{
    return g_depth > 0;
}

} // namespace ui::util
