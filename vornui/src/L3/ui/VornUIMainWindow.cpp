#include "ui/VornUIMainWindow.h"

#include "ui_VornUIMainWindow.h"

#include "logging/pack/TextFieldLogger.h"

#include <QMenu>
#include <QMetaMethod>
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
    if (plugin::integration::windowActions() == this)
        plugin::integration::setWindowActions(nullptr);
    // The window's own signals only: Qt's style-sheet cache forgets a widget through its
    // destroyed() signal, and a cut one leaves the cache pointing at a deleted window.
    const QMetaObject* own = metaObject();
    for (int index = VornUIMainWindow::staticMetaObject.methodOffset(); index < own->methodCount();
         ++index) {
        if (own->method(index).methodType() == QMetaMethod::Signal)
            disconnect(this, own->method(index), nullptr, QMetaMethod());
    }
    stopLiveLists();
    if (m_logFieldLogger)
        m_logFieldLogger->setDisabled(true);
    if (m_stateRestored)
        saveWindowSettings();
    delete m_miniJobsView;
    delete m_form;
}

} // namespace ui
