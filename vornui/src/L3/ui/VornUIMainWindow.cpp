#include "ui/VornUIMainWindow.h"

#include "ui_VornUIMainWindow.h"

#include "logging/pack/TextFieldLogger.h"

#include <QMenu>
#include <QTreeView>

namespace ui {

VornUIMainWindow::VornUIMainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_form(new Ui::VornUIMainWindow)
{
    m_form->setupUi(this);
    createTreeMenus();
    setMenuTree(Tree::Frames, m_form->framesTree);
    setMenuTree(Tree::Instances, m_form->instancesTree);
}

VornUIMainWindow::~VornUIMainWindow()
{
    disconnect(this, nullptr, nullptr, nullptr);
    if (plugin::integration::windowActions() == this)
        plugin::integration::setWindowActions(nullptr);
    stopLiveLists();
    if (m_logFieldLogger)
        m_logFieldLogger->setDisabled(true);
    delete m_miniJobsView;
    delete m_form;
}

void VornUIMainWindow::on_actionExit_triggered()
{
    close();
}

} // namespace ui
