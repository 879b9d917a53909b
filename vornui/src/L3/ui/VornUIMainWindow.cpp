#include "ui/VornUIMainWindow.h"

#include "ui_VornUIMainWindow.h"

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
    delete m_form;
}

void VornUIMainWindow::on_actionExit_triggered()
{
    close();
}

} // namespace ui
