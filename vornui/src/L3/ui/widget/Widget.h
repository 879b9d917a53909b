#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QMenu;

namespace config {
class IConfig;
}

namespace plugin {
class Argument;
}

namespace ui::widget {

// Base of every editor of one submission argument or one preference. It follows the read-only
// state of what it is bound to (a mandated default locks it), and offers administrators a menu
// that saves the value as a default at a preference level, clears a mandated default or resets
// the editor. Concrete widgets refuse the context menu of their inner editors so that a right
// click reaches this one.
class Widget : public QWidget
{
    Q_OBJECT

public:
    explicit Widget(QWidget* parent = nullptr);
    ~Widget() override;

    void setArgument(const std::shared_ptr<plugin::Argument>& argument);
    void setConfig(const std::shared_ptr<config::IConfig>& config);
    std::shared_ptr<plugin::Argument> argument() const { return m_argument.lock(); }
    std::shared_ptr<config::IConfig> config() const { return m_config; }

    // The menu a right click would show now; null when there is none. Its entries live as long
    // as the menu.
    std::unique_ptr<QMenu> contextMenu();

    // The administrator answer taken when the first editor of the run was made.
    static bool offersDefaultsMenu();

public slots:
    void showContextMenu(const QPoint& position);
    void saveDefault();
    void saveDefaults(const QString& level, bool mandate = false);
    void clearDefault();
    void reset();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

    // The one-editor form: the editor at the left of a row without margins, then an expanding
    // spacer of the given size (none when empty), and no context menu of the editor's own.
    void setUpEditorRow(QWidget* editor, const QSize& spacer);

private:
    // Not owning: the argument's own row frame holds this editor until a form takes it.
    std::weak_ptr<plugin::Argument> m_argument;
    std::shared_ptr<config::IConfig> m_config;
    QList<QMetaObject::Connection> m_argumentConnections;
    QList<QMetaObject::Connection> m_configConnections;
    QPointer<QWidget> m_menuTarget;
};

} // namespace ui::widget
