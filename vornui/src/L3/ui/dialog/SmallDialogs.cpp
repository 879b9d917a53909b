/*
 * Builds two small dialogs: a list of saved layout names with OK and Cancel, and a box without
 * buttons that stays up as long as its object lives. The list dialog only reports a selection and
 * changes no layout itself, so the caller reads selectedLayouts() after an accepted exec(). The
 * message box does its work in its constructor and destructor, which both process events.
 */
#include "ui/dialog/SmallDialogs.h"

#include "ui/LayoutManager.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace ui::dialog {

RemoveLayoutDialog::RemoveLayoutDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RemoveLayoutDialog"));
    setWindowTitle(QStringLiteral("Remove Layouts"));
    resize(202, 300);
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("layoutList"));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Read afresh: the database's layouts with central preferences, the folder's otherwise.
    LayoutManager::reloadUserLayouts();
    // The item texts are the layout names themselves, and selectedLayouts() hands them back
    // unchanged; that is why editing is switched off above.
    m_list->addItems(LayoutManager::layoutNames(USER_LAYOUT_CONTEXT));
    layout->addWidget(m_list);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

RemoveLayoutDialog::~RemoveLayoutDialog() = default;

QStringList RemoveLayoutDialog::selectedLayouts() const
{
    // Stays empty when nothing is selected, which OK does not prevent.
    QStringList names;
    for (const QListWidgetItem* item : m_list->selectedItems())
        names.append(item->text());
    return names;
}

ScopedMessageDialog::ScopedMessageDialog(const QString& message, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ScopedMessageDialog"));
    setWindowTitle(QStringLiteral("Please wait..."));
    resize(368, 86);
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(message, this);
    m_text->setObjectName(QStringLiteral("messageText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_text);
    setModal(false);
    show();
    // show() only asks for a paint. Handling events here draws the box before the caller blocks;
    // other slots may run meanwhile.
    QCoreApplication::processEvents();
}

ScopedMessageDialog::~ScopedMessageDialog()
{
    close();
    QCoreApplication::processEvents();
}

} // namespace ui::dialog
