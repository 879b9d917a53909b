#pragma once

#include "ui/control/IControl.h"

#include <QDialog>
#include <QMap>
#include <QPointer>

#include <memory>

class QAbstractButton;
class QDialogButtonBox;
class QFrame;
class QGridLayout;
class QKeyEvent;
class QTabWidget;

namespace config {
class IConfig;
}

namespace ui {

namespace widget {
class ShortcutRecorderWidget;
}

// The preferences dialog, built afresh from the preference registry each time it opens: a tab
// per area, an inner tab per section, a row per visible preference. Edits are stored as they
// happen; the destructor runs every apply function and re-applies the theme when a look
// preference changed.
class SettingsView : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsView(QWidget* parent = nullptr);
    ~SettingsView() override;

    // The areas shown, in tab order.
    static const QStringList& areaOrder();

    // The first top-level tab of that exact text; no such tab changes nothing.
    void selectTab(const QString& name);

    QTabWidget* tabs() const { return m_tabs; }
    QWidget* editor(const QString& area, const QString& key) const;
    widget::ShortcutRecorderWidget* shortcutRecorder() const { return m_shortcutRecorder; }

public slots:
    void resetSettings(QAbstractButton* button);
    void resetShowDialogSettings();
    void configureExternalViewers();
    void setMiniJobViewShortcut(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Section
    {
        QFrame* page = nullptr;
        QGridLayout* grid = nullptr;
    };

    void buildPages();
    void addPreferenceRows();
    void addPreferenceRow(int row, const Section& section,
                          const std::shared_ptr<config::IConfig>& value);
    void addUiExtras(QFrame* page, QGridLayout* grid, int row);
    void addSpacers();
    QWidget* hotKeyWindow() const;
    std::shared_ptr<control::IControl>
    controlFor(const std::shared_ptr<config::IConfig>& value) const;

    control::ControlTable m_controls;
    QMap<QString, QMap<QString, QPointer<QWidget>>> m_editors;
    QTabWidget* m_tabs = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    widget::ShortcutRecorderWidget* m_shortcutRecorder = nullptr;
    // Only while building.
    QMap<QString, QMap<QString, Section>> m_sections;
    QMap<QString, QFrame*> m_areaPages;
};

} // namespace ui
