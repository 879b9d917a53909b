/*
 * Creates the main window's form and its collaborators, wires them together and takes them apart
 * again. The collaborators get the window and callbacks into it, and the signals of the detail
 * panes are passed on as the window's own, so listeners need to know only the window. Construction
 * starts with the form, while destruction first silences the window, then saves its state and
 * frees the form last.
 */
#include "ui/VornUIMainWindow.h"

#include "ui_VornUIMainWindow.h"

#include "logging/pack/TextFieldLogger.h"
#include "ui/window/AdministrationPanes.h"
#include "ui/window/StatusBanner.h"

#include <QMenu>
#include <QMetaMethod>
#include <QStatusBar>
#include <QTreeView>

namespace ui {

VornUIMainWindow::VornUIMainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_form(new Ui::VornUIMainWindow)
{
    // Has to come first: the status bar, the trees and the form pointer used below rely on the
    // widgets it creates.
    m_form->setupUi(this);
    m_banner = new window::StatusBanner(statusBar(), this, this);
    m_menus = new window::TreeMenus(this);
    m_state = new window::WindowState(this, m_form);
    m_details = new window::DetailPanes(this, m_form);
    m_administration = new window::AdministrationPanes(this, m_form);

    m_menus->setListChosen(
        [this](bool jobs, widget::CustomModelViewDock* dock) { setCurrentListDock(jobs, dock); });
    setMenuTree(Tree::Frames, m_form->framesTree);
    setMenuTree(Tree::Instances, m_form->instancesTree);

    // Passed as callbacks, so the docks are looked up when needed and custom docks added later are
    // included.
    m_state->setListDocks([this](bool jobs) { return mainListDock(jobs); },
                          [this] { return customDocks(); });
    connect(m_state, &window::WindowState::fontSizeApplied, m_details,
            &window::DetailPanes::applyLogFont);
    connect(m_state, &window::WindowState::settingsClosed, this, [this] {
        // The log expressions are applied before endSettings goes out, so its listeners find the
        // panes already updated.
        m_details->applyLogRegexes();
        emit endSettings();
    });

    using window::DetailPanes;
    m_details->setJobList([this] { return mainListDock(true); });
    connect(m_details, &DetailPanes::vnjobsFinished, this, &VornUIMainWindow::vnjobsFinished);
    connect(m_details, &DetailPanes::vnhistFinished, this, &VornUIMainWindow::vnhistFinished);
    connect(m_details, &DetailPanes::stdoutLogCacheFinished, this,
            &VornUIMainWindow::stdoutLogCacheFinished);
    connect(m_details, &DetailPanes::stderrLogCacheFinished, this,
            &VornUIMainWindow::stderrLogCacheFinished);
    connect(m_details, &DetailPanes::frameSelectionChanged, this,
            &VornUIMainWindow::frameSelectionChanged);
    connect(m_details, &DetailPanes::instanceSelectionChanged, this,
            &VornUIMainWindow::instanceSelectionChanged);
    connect(m_details, &DetailPanes::jobInformationShown, this,
            &VornUIMainWindow::jobInformationShown);
    connect(m_details, &DetailPanes::workLogShown, this, &VornUIMainWindow::workLogShown);
    connect(m_details, &DetailPanes::jobSelectionChanged, this,
            &VornUIMainWindow::jobSelectionChanged);
}

VornUIMainWindow::~VornUIMainWindow()
{
    // Unregisters only itself; another window that has registered since stays in place.
    if (plugin::integration::windowActions() == this)
        plugin::integration::setWindowActions(nullptr);
    // The window's own signals only: Qt's style-sheet cache forgets a widget through its
    // destroyed() signal, and a cut one leaves the cache pointing at a deleted window.
    const QMetaObject* own = metaObject();
    // Starting at methodOffset() skips the methods inherited from QMainWindow and QObject,
    // destroyed() among them.
    for (int index = VornUIMainWindow::staticMetaObject.methodOffset(); index < own->methodCount();
         ++index) {
        if (own->method(index).methodType() == QMetaMethod::Signal)
            disconnect(this, own->method(index), nullptr, QMetaMethod());
    }
    stopLiveLists();
    if (m_logFieldLogger)
        m_logFieldLogger->setDisabled(true);
    // Saved only after a restore, or a window closed early would overwrite the stored settings
    // with its initial state. It must precede the deletes, as it needs the state object and the
    // widgets.
    if (m_state->stateRestored())
        saveWindowSettings();
    // The collaborators go before the form they point into.
    delete m_details;
    delete m_state;
    delete m_menus;
    delete m_banner;
    delete m_miniJobsView;
    // Frees only the structure of widget pointers; the widgets are children of the window and go
    // with its base class.
    delete m_form;
}

} // namespace ui
