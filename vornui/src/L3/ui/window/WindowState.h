#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QDockWidget;
class QMainWindow;
class QTreeView;
class QWidget;

namespace config {
class IConfig;
}
namespace ui::Ui {
class VornUIMainWindow;
}
namespace ui::widget {
class CustomModelViewDock;
}

namespace ui::window {

// What the window remembers and how it looks: its place, dock arrangement, theme, additional
// list docks and the header states of its trees; named layouts built on the same state block
// and the Layout menu; the preferences that act on the window as they change (fonts, request
// timeout, plugin folders); the preferences view; the About box.
class WindowState : public QObject
{
    Q_OBJECT

public:
    using ListDocks = QMap<QString, QPointer<widget::CustomModelViewDock>>;
    // Makes an additional list dock ("job" or "worker") of that name when settings are restored.
    using AdditionalDockCreator =
        std::function<QDockWidget*(const QString& kind, const QString& name)>;

    // `form` is the window's form, set up on `window`.
    WindowState(QMainWindow* window, Ui::VornUIMainWindow* form);

    // Where the main and the additional list docks are; none until told.
    void setListDocks(std::function<widget::CustomModelViewDock*(bool jobs)> mainDock,
                      std::function<ListDocks()> additionalDocks);
    void setAdditionalDockCreator(AdditionalDockCreator creator);

    // The five fixed trees: "jobs", "frames", "instances", "workers", "running_instances".
    QList<QPair<QString, QTreeView*>> fixedTrees() const;
    static QString treeStateKey(const QString& name, bool additionalDock);
    // The state block of a layout: the dock arrangement, then the header states of the fixed
    // trees.
    QByteArray saveLayoutState() const;
    void restoreLayoutState(const QByteArray& state);
    QByteArray saveGeometry() const;
    void restoreWindowSettings();
    void saveWindowSettings();
    // Only a window that read the stored state writes it back when it goes.
    bool stateRestored() const { return m_stateRestored; }

    void buildLayoutsMenu();
    void switchLayout(const QString& context, const QString& name);
    void applyViewPrivileges();
    // The administrator's panes (administration, pipeline) and the Administration menu: their
    // toggles go to the Panels menu for an administrator; for anyone else they are removed. The
    // panes of the administration area plug in here.
    void setUpAdministrationPanes(bool isAdmin);
    // Saves the window as the user's layout; empty when stored, else what went wrong.
    QString saveLayoutUnderName(const QString& name);
    void saveCurrentLayout();
    void removeLayouts(const QStringList& names);
    void removeLayoutsDialog();
    struct Question
    {
        QString title;
        QString text;
        QString informativeText;
        QString key;
    };
    static Question layoutRemovalQuestion(const QStringList& names);

    // Themes shipped beside the program (and in the extra plugin folders), one menu entry each.
    void loadThemes();
    void applyThemeAndFont();
    const QString& themeName() const { return m_themeName; }
    void applyPanelTabPosition();
    // Default geometry: 80 % of the screen's height, 1.7 times as wide, centred.
    static void centreOnScreen(QWidget* widget);
    static QRect defaultGeometry(const QRect& available);

    static void applySupervisorTimeout(config::IConfig* preference);
    void applyFontSize(config::IConfig* preference);
    void applyPluginDirectoryPaths(config::IConfig* preference);
    void openPluginDirectories();

    // The preferences view, opened at a tab when one is named.
    void openSettings(const QString& tabName);
    // The user guide's (vornUI) or the farm documentation's web address, from the settings.
    static QString documentationAddress(bool vornUI);

    static QString aboutText();
    void showAboutBox();

    // The About, plugin folder, documentation and preferences entries, and the preferences
    // that act on the window.
    void setUp();

signals:
    // The font size changed: the fixed-width panes take `fixed`.
    void fontSizeApplied(const QFont& fixed, int size);
    // After the preferences view closed.
    void settingsClosed();

private:
    void applyDefaultLayout();
    widget::CustomModelViewDock* mainDock(bool jobs) const;

    QMainWindow* m_window;
    Ui::VornUIMainWindow* m_form;
    std::function<widget::CustomModelViewDock*(bool jobs)> m_mainDock;
    std::function<ListDocks()> m_additionalDocks;
    AdditionalDockCreator m_additionalDockCreator;
    QString m_themeName;
    bool m_stateRestored = false;
};

} // namespace ui::window
