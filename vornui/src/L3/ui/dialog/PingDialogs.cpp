/*
 * Pings the supervisor, the local worker or a list of workers off the GUI thread and shows the
 * answers in dialogs. The two single-host dialogs start their request in the constructor through
 * pingOnPool, which brings the reply back to the GUI thread and drops it if the dialog is gone.
 * The list dialog works differently: its pool task uses the dialog itself, so hiding or destroying
 * it first asks the task to stop and then waits for it. The two threads coordinate through the
 * atomic flags in the shared State, and table cells are written by calls queued to the GUI thread.
 */
#include "ui/dialog/PingDialogs.h"

#include "VnRequests.h"
#include "util/SupervisorInformation.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTableWidget>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <functional>

namespace ui::dialog {

namespace {

constexpr int kSingleHostTimeoutMs = 5000;

// Passes the length along, so the conversion does not stop at a zero byte inside the text.
QString vnText(const VnString& text)
{
    return QString::fromUtf8(text.constData(), text.length());
}

// Asks on the pool, under the single-host time-out of that thread only, and hands the answer
// to the dialog on the GUI thread, when it is still open.
void pingOnPool(QDialog* dialog, std::function<bool(VnString&)> ping,
                std::function<void(bool answered, const QString& reply)> apply)
{
    // The pool task may outlive the dialog, so it holds a guarded pointer. It is tested only in
    // the queued call, on the GUI thread where the dialog lives, so the dialog cannot vanish
    // between the test and its use.
    QPointer<QDialog> target(dialog);
    QtConcurrent::run([target, ping, apply] {
        vn_set_thread_client_timeout(kSingleHostTimeoutMs);
        VnString text;
        const bool answered = ping(text);
        // Pool threads are reused, so the setting is put back before this thread takes other
        // tasks; otherwise they would inherit the 5 s limit.
        vn_set_thread_client_timeout(0);
        const QString reply = vnText(text);
        // Posted to the application object, because the dialog may already be gone when the ping
        // returns.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, answered, reply, apply] {
                if (!target)
                    return;
                apply(answered, reply);
                // showEvent fixed the size around the waiting text, so the window must be resized
                // once apply has revealed the details. It grows but never shrinks: 293 x 144 with
                // a hint of 260 x 190 becomes 293 x 190.
                target->setFixedSize(target->size().expandedTo(target->sizeHint()));
            },
            Qt::QueuedConnection);
    });
}

// The failure line, a framed grid of captions and values, and Close.
struct SingleHostForm
{
    QLabel* failure;
    QFrame* details;
    QList<QLabel*> values;
};

// Puts the value labels into values in the order of rows, and the callers fill them by that index,
// so reordering the rows means changing the indexes in their apply functions too. The widgets
// belong to the dialog; the returned struct holds plain pointers that are valid only while the
// dialog exists.
SingleHostForm buildForm(QDialog* dialog, const QString& failurePlaceholder,
                         const QList<QPair<QString, const char*>>& rows, bool boldCaptions)
{
    SingleHostForm form;
    auto* layout = new QVBoxLayout(dialog);
    form.failure = new QLabel(failurePlaceholder, dialog);
    form.failure->setObjectName(QStringLiteral("failureLabel"));
    form.failure->setTextFormat(Qt::PlainText);
    layout->addWidget(form.failure);
    form.details = new QFrame(dialog);
    form.details->setObjectName(QStringLiteral("detailsFrame"));
    form.details->setFrameShape(QFrame::StyledPanel);
    form.details->setFrameShadow(QFrame::Raised);
    auto* grid = new QGridLayout(form.details);
    for (int row = 0; row < rows.size(); ++row) {
        auto* caption = new QLabel(rows.at(row).first, form.details);
        if (boldCaptions) {
            QFont font = caption->font();
            font.setWeight(QFont::Bold);
            caption->setFont(font);
        }
        auto* value = new QLabel(form.details);
        value->setObjectName(QLatin1String(rows.at(row).second));
        // Replies come from another host, so they are shown literally and not interpreted as rich
        // text.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row, 1);
        form.values << value;
    }
    layout->addWidget(form.details);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    // A Close button has the reject role, so it is this connection that closes the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return form;
}

} // namespace

// Empty parts are kept, so blanks at either end add a field: "a b " gives "a", "b" and "". An
// empty text gives one empty field, not an empty list.
QStringList pingFields(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.split(blanks);
}

PingSupervisorDialog::PingSupervisorDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PingSupervisorDialog"));
    setWindowTitle(QStringLiteral("Vorn Supervisor"));
    resize(293, 144);
    const SingleHostForm form = buildForm(this, QStringLiteral("FAILURE MESSAGE"),
                                          {{QStringLiteral("Vorn Version"), "versionLabel"},
                                           {QStringLiteral("Platform"), "platformLabel"},
                                           {QStringLiteral("IP Address"), "ipAddressLabel"},
                                           {QStringLiteral("MAC Address"), "macAddressLabel"}},
                                          true);
    form.details->hide();
    form.failure->setText(QStringLiteral("Asking the supervisor..."));
    // The answer cannot arrive before the constructor has finished, since it is queued and needs
    // the event loop. form is captured by value because the local is gone by then.
    pingOnPool(
        this, [](VnString& text) { return vn_ping_supervisor(text); },
        [form](bool answered, const QString& reply) {
            if (!answered) {
                form.failure->setText(QStringLiteral("Ping of supervisor failed."));
                return;
            }
            form.failure->hide();
            form.details->show();
            const QVariantMap info =
                ::util::parseSupervisorInformation(vnText(vn_supervisor_host_override()), reply);
            form.values.at(0)->setText(
                QStringLiteral("%1 (build %2)")
                    .arg(info.value("version").toString(), info.value("build").toString()));
            form.values.at(1)->setText(info.value("os").toString());
            form.values.at(2)->setText(info.value("address").toString());
            form.values.at(3)->setText(info.value("macaddress").toString());
        });
}

void PingSupervisorDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Locks the window at the size it is shown with; pingOnPool may enlarge it when the reply
    // comes.
    setFixedSize(size());
}

PingWorkerDialog::PingWorkerDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PingWorkerDialog"));
    setWindowTitle(QStringLiteral("Vorn Worker"));
    resize(234, 114);
    const SingleHostForm form = buildForm(this, QStringLiteral("FAILURE"),
                                          {{QStringLiteral("Vorn Version"), "versionLabel"},
                                           {QStringLiteral("Platform"), "platformLabel"}},
                                          false);
    form.details->hide();
    form.failure->setText(QStringLiteral("Asking the local worker..."));
    pingOnPool(
        this, [](VnString& text) { return vn_ping_worker(VnString("localhost"), text); },
        [form](bool answered, const QString& reply) {
            if (!answered) {
                form.failure->setText(QStringLiteral("Ping of local worker failed."));
                return;
            }
            form.failure->hide();
            form.details->show();
            const QStringList fields = pingFields(reply);
            // Index 4 is the highest one read, so five fields are needed. With fewer, the value
            // labels stay blank.
            if (fields.size() > 4) {
                form.values.at(0)->setText(
                    QStringLiteral("%1 (build %2)").arg(fields.at(2), fields.at(3)));
                form.values.at(1)->setText(fields.at(4));
            }
        });
}

void PingWorkerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setFixedSize(size());
}

PingResultDialog::PingResultDialog(const QStringList& hosts, QWidget* parent)
    : QDialog(parent)
    , m_hosts(hosts)
{
    setObjectName(QStringLiteral("PingResultDialog"));
    setWindowTitle(QStringLiteral("Ping Workers"));
    resize(754, 300);
    setMaximumHeight(800);
    auto* layout = new QVBoxLayout(this);
    m_table = new QTableWidget(hosts.size(), 7, this);
    m_table->setObjectName(QStringLiteral("pingDataTable"));
    m_table->setHorizontalHeaderLabels(
        {"Host", "Ping", "Vorn Version", "Build", "Platform", "IP", "MAC"});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->setShowGrid(false);
    // Rows must keep the order of m_hosts: pingAll addresses a row by the host's index, and
    // sorting would send answers to the wrong worker.
    m_table->setSortingEnabled(false);
    m_table->setWordWrap(false);
    m_table->setCornerButtonEnabled(true);
    m_table->verticalHeader()->setDefaultSectionSize(25);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int row = 0; row < hosts.size(); ++row) {
        m_table->setItem(row, 0, new QTableWidgetItem(hosts.at(row)));
        m_table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("Pinging...")));
    }
    layout->addWidget(m_table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The task uses this object, so it must have ended before the members go. Calls to setCell still
// queued at that point are discarded by Qt together with their receiver.
PingResultDialog::~PingResultDialog()
{
    m_state->stopRequested = true;
    waitForTask();
}

void PingResultDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // finished starts out true, so the first show starts a run. Showing the dialog again after a
    // hide pings the list anew from the first row, and old cells stay until they are overwritten.
    if (!m_state->finished)
        return; // already under way
    m_state->stopRequested = false;
    // Cleared here and not in the task: a hide before the pool gets to the task would otherwise
    // see it as finished and not wait.
    m_state->finished = false;
    // The task holds its own reference to the state, because the dialog may be destroyed as soon
    // as finished turns true, while that store is still completing.
    QThreadPool::globalInstance()->start([this, state = m_state] {
        pingAll();
        state->finished = true;
    });
}

void PingResultDialog::hideEvent(QHideEvent* event)
{
    m_state->stopRequested = true;
    waitForTask();
    QDialog::hideEvent(event);
}

// The stop flag is read between hosts, so this lasts until the ping in progress returns. Events
// are processed meanwhile to keep the GUI responding.
void PingResultDialog::waitForTask()
{
    while (!m_state->finished) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(100);
    }
}

void PingResultDialog::setCell(int row, int column, const QString& text)
{
    // Runs on the pool: the table is written on the GUI thread.
    QMetaObject::invokeMethod(
        this,
        [this, row, column, text] {
            // Columns 2 to 6 have no item until their first text arrives, so one is created then.
            if (QTableWidgetItem* item = m_table->item(row, column))
                item->setText(text);
            else
                m_table->setItem(row, column, new QTableWidgetItem(text));
        },
        Qt::QueuedConnection);
}

// Runs on a pool thread and reads m_hosts without a lock, which holds because the list is not
// changed after construction. It sets no time-out of its own, unlike the single-host dialogs.
void PingResultDialog::pingAll()
{
    for (int row = 0; row < m_hosts.size() && !m_state->stopRequested; ++row) {
        QElapsedTimer timer;
        timer.start();
        VnString text;
        const bool answered = vn_ping_worker(VnString(m_hosts.at(row)), text);
        // Written for failures too, then replaced by "timeout" or "invalid" below: queued calls
        // run in the order they were posted, so the last text stays.
        setCell(row, 1, QStringLiteral("%1ms").arg(timer.elapsed()));
        if (!answered) {
            setCell(row, 1, QStringLiteral("timeout"));
            continue;
        }
        const QStringList fields = pingFields(vnText(text));
        if (fields.size() < 5) {
            setCell(row, 1, QStringLiteral("invalid"));
            continue;
        }
        // The answer's order differs from the table's: fields 2, 3 and 4 fill the columns of the
        // same number, while fields 0 and 1 go to IP and MAC at the end.
        setCell(row, 2, fields.at(2));
        setCell(row, 3, fields.at(3));
        setCell(row, 4, fields.at(4));
        setCell(row, 5, fields.at(0));
        setCell(row, 6, fields.at(1));
    }
}

} // namespace ui::dialog
