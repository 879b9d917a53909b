/*
 * Builds a dialog of nested tabs from the registered preference values and lets their controls
 * edit them. The constructor's steps depend on their order: buildPages() makes the area and
 * section pages, addPreferenceRows() fills them and drops areas with nothing to show, and
 * addSpacers() pads what is left. The page maps shared by these steps are emptied afterwards,
 * while the editors stay on record by area and key so that a reset can refresh them. Apply
 * functions run in the destructor, so their effect depends on the dialog being destroyed and not
 * merely closed.
 */
#include "ui/SettingsView.h"

#include "ui/ExternalViewer.h"
#include "ui/ThemeManager.h"
#include "ui/dialog/ExternalViewerDialogs.h"
#include "ui/dialog/SmallDialogs.h"
#include "ui/util/ModalDialogs.h"
#include "ui/util/WaitCursorGuard.h"
#include "ui/widget/ShortcutRecorderWidget.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "platform/HotKey.h"
#include "plugin/PluginHost.h"
#include "plugin/PluginManager.h"
#include "preference/PreferenceManager.h"
#include "util/Assert.h"
#include "util/Constants.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace ui {

namespace {

const QString SHOW_DIALOG_PREFIX = QStringLiteral("showDialog/");

// The caller passes its own line number, because __LINE__ written here would name this helper for
// every failure.
void assertThat(bool condition, int line, const QString& message)
{
    exception::assertCondition(condition, QStringLiteral(__FILE__), line, message);
}

QFrame* plainPage(QWidget* parent)
{
    auto* page = new QFrame(parent);
    page->setFrameShadow(QFrame::Plain);
    page->setFrameShape(QFrame::NoFrame);
    page->setLineWidth(0);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return page;
}

// The look preferences whose change needs the theme applied again.
const QList<const ConfigDefinition*>& themeDefinitions()
{
    static const QList<const ConfigDefinition*> definitions{
        &UI_FONT_SIZE, &UI_STATUS_BUTTONS_USE_THEME_HUE, &UI_STATUS_BUTTON_ICON_SIZE,
        &UI_STATUS_BUTTON_SHOW_LABELS, &UI_STATUS_BUTTON_SHOW_ICONS};
    return definitions;
}

// The area's values shown as rows: visible ones, one per order value within each section (the
// key sorting last wins), sections by name and rows by order.
std::map<QString, std::map<qint32, std::shared_ptr<config::IConfig>>>
rowsBySection(const config::ConfigArea& area)
{
    std::map<QString, std::map<qint32, std::shared_ptr<config::IConfig>>> sections;
    for (const auto& value : area)
        sections[value->definition().section][value->definition().order] = value;
    return sections;
}

} // namespace

// Tries three type names in turn: that of the value held, that of the declared default, and the
// one the value reports itself. The result is null when the table has no match; addPreferenceRow()
// treats that as an error and resetSettings() skips the refresh.
std::shared_ptr<control::IControl>
SettingsView::controlFor(const std::shared_ptr<config::IConfig>& value) const
{
    // The central store records string maps and check lists both as "stringmap", and tables
    // under several names: a value of one of those types can only be edited by its own control.
    const QString held = QString::fromLatin1(value->value().typeName());
    // The lookup ends here even if the table has no such control, since falling through to the
    // reported type name could pick the wrong editor for these two.
    if (held == QLatin1String("StringMap") || held == QLatin1String("type::Table"))
        return m_controls.value(held);
    // A settings file gives back every number as a double: a local value is edited as the type
    // its definition declares.
    const QVariant& declared = value->definition().defaultValue;
    // A preference declared with the integer default 12 may come back from the file as 12.0. The
    // default's type name "int" then picks the integer control. If the table lacks a control for
    // the declared type, the choice falls to the value's own type name below.
    if (value->configType() == CONFIG_TYPE_LOCAL && declared.isValid() &&
        m_controls.contains(QString::fromLatin1(declared.typeName())))
        return m_controls.value(QString::fromLatin1(declared.typeName()));
    return m_controls.value(value->typeName());
}

// An area missing from this list gets no page and no editors, yet the destructor still applies its
// values and a reset still covers them.
const QStringList& SettingsView::areaOrder()
{
    static const QStringList areas{CONFIG_AREA_UI, CONFIG_AREA_VORN, CONFIG_AREA_CUSTOMIZATION,
                                   CONFIG_AREA_PLUGINS, CONFIG_AREA_FILTERING};
    return areas;
}

SettingsView::SettingsView(QWidget* parent)
    : QDialog(parent)
    , m_controls(control::controlTable())
{
    setObjectName(QStringLiteral("SettingsView"));
    setWindowTitle(QStringLiteral("Preferences"));
    resize(452, 310);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("settingsTabWidget"));
    layout->addWidget(m_tabs);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Reset | QDialogButtonBox::Close,
                                     Qt::Horizontal, this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Close carries the reject role and arrives here; Reset has a role of its own that triggers
    // neither accept nor reject.
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Comes before the pages are built, so that the editors are created from refreshed values.
    if (config::InternalConfigManager::useCentralizedPreferences())
        preference::PreferenceManager::refresh();
    // This signal fires for both buttons, so the slot itself has to tell Reset from Close.
    connect(m_buttons, &QDialogButtonBox::clicked, this, &SettingsView::resetSettings);
    buildPages();
    addPreferenceRows();
    addSpacers();
    // Both maps hold plain pointers used for construction. Code that runs later has to find its
    // widgets through m_editors or m_tabs.
    m_sections.clear();
    m_areaPages.clear();
    m_tabs->setCurrentIndex(0);
}

SettingsView::~SettingsView()
{
    {
        // The inner block ends the wait cursor and the message before the tabs are deleted.
        util::WaitCursorGuard wait;
        dialog::ScopedMessageDialog message(
            QStringLiteral("Please wait while settings are applied..."), this);
        if (config::InternalConfigManager::useCentralizedPreferences())
            preference::PreferenceManager::refresh();
        // A copy: an apply function may register values.
        const config::ConfigRegistry registry = config::ConfigManager::areas();
        for (const config::ConfigArea& area : registry) {
            for (const auto& value : area)
                value->apply();
        }
        // One unregistered look preference turns themeHeld off for good: the remaining ones are no
        // longer fetched, and the theme is left alone even if an earlier one had changed.
        bool themeHeld = true;
        bool themeChanged = false;
        for (const ConfigDefinition* definition : themeDefinitions()) {
            themeHeld = themeHeld && config::ConfigManager::contains(*definition);
            if (themeHeld && config::ConfigManager::get(*definition)->isModified())
                themeChanged = true;
        }
        if (themeHeld && themeChanged) {
            if (ThemeManager* themes = ThemeManager::instancePointer())
                themes->reapplyTheme();
        }
    }
    // The editors go before the controls that refresh them.
    delete m_tabs;
    m_tabs = nullptr;
}

// Makes a page for each listed area, including those that turn out empty; addPreferenceRows()
// decides which of them become tabs. The inner tabs are derived from the definitions' visible
// flag, whereas the rows later go by the value's own isVisible().
void SettingsView::buildPages()
{
    const config::ConfigRegistry& registry = config::ConfigManager::areas();
    for (const QString& area : areaOrder()) {
        // Has no parent yet. addPreferenceRows() either hands the page to the tab widget, which
        // takes ownership, or deletes it.
        QFrame* page = plainPage(nullptr);
        auto* grid = new QGridLayout(page);
        grid->setAlignment(Qt::AlignLeft);
        m_areaPages.insert(area, page);
        auto* sections = new QTabWidget(page);
        sections->setObjectName(QStringLiteral("sectionTabWidget"));

        // Every section with a visible value gets its page, in the order of its lowest order
        // value: orders repeated across sections hide no section.
        std::map<std::pair<qint32, QString>, QString> byOrder;
        for (const auto& value : registry.value(area)) {
            if (value->definition().visible)
                byOrder.emplace(std::make_pair(value->definition().order, value->definition().key),
                                value->definition().section);
        }
        // The map is sorted by order and then key, so a section is created at its lowest entry and
        // later entries find it present. With orders 10 and 30 in one section and 20 in another,
        // the first section's tab comes first and is not repeated for 30.
        for (const auto& [place, section] : byOrder) {
            if (m_sections.value(area).contains(section))
                continue;
            assertThat(!section.isEmpty(), __LINE__,
                       QStringLiteral("Empty group name for config %1:%2").arg(area, place.second));
            Section made;
            made.page = plainPage(sections);
            made.grid = new QGridLayout(made.page);
            made.grid->setAlignment(Qt::AlignLeft);
            // Editors of a fixed width stay next to their labels.
            made.grid->setColumnStretch(1, 1);
            m_sections[area].insert(section, made);
            sections->addTab(made.page, section);
        }
        // A lone section needs no tab to choose it, so its page appears directly under the area's
        // tab.
        if (sections->count() < 2)
            sections->tabBar()->hide();
        grid->addWidget(sections, 0, 0);
    }
}

// Fills the section grids made by buildPages() and then settles each area's fate. The section
// pages are reached through m_sections, so this has to run before the constructor clears that map.
void SettingsView::addPreferenceRows()
{
    const config::ConfigRegistry& registry = config::ConfigManager::areas();
    for (const QString& area : areaOrder()) {
        // The row counter runs on through the area's sections although each has a grid of its own.
        // If the first section takes rows 0 to 2, the next one starts at row 3 and leaves its own
        // rows 0 to 2 empty.
        int row = 0;
        bool hasRows = false;
        for (const auto& [section, values] : rowsBySection(registry.value(area))) {
            for (const auto& [order, value] : values) {
                Q_UNUSED(order)
                // A value made visible behind a hidden definition has no page: no row.
                if (!value->isVisible() || !m_sections.value(area).contains(section))
                    continue;
                hasRows = true;
                addPreferenceRow(row, m_sections.value(area).value(section), value);
                ++row;
            }
        }
        QFrame* page = m_areaPages.value(area);
        auto* grid = qobject_cast<QGridLayout*>(page->layout());
        assertThat(grid != nullptr, __LINE__, QStringLiteral("Configuration build failed"));
        // Below the section tabs, whatever the row count of the sections.
        const int below = grid->rowCount();
        // This area and the customization area have buttons of their own, so they get a tab even
        // without a single preference row.
        if (area == CONFIG_AREA_UI) {
            addUiExtras(page, grid, below);
            m_tabs->addTab(page, area);
        } else if (area == CONFIG_AREA_CUSTOMIZATION) {
            auto* viewers = new QToolButton(page);
            viewers->setObjectName(QStringLiteral("configureExternalViewersButton"));
            viewers->setText(QStringLiteral("Configure external viewers"));
            connect(viewers, &QToolButton::clicked, this, &SettingsView::configureExternalViewers);
            grid->addWidget(viewers, below, 0);
            m_tabs->addTab(page, area);
        } else if (hasRows) {
            m_tabs->addTab(page, area);
        } else {
            // Its section pages go with it.
            m_sections.remove(area);
            // The section entries had to be removed first, since addSpacers() walks the remaining
            // ones and would reach grids destroyed here.
            delete page;
        }
    }
}

// Adds the label in column 0 and the control's widget in column 1, then records the editor under
// the definition's area and key, where resetSettings() looks for it.
void SettingsView::addPreferenceRow(int row, const Section& section,
                                    const std::shared_ptr<config::IConfig>& value)
{
    const ConfigDefinition& definition = value->definition();
    const std::shared_ptr<control::IControl> control = controlFor(value);
    assertThat(control != nullptr, __LINE__,
               QStringLiteral("Type '%1' in %2:%3 is not supported")
                   .arg(value->typeName(), definition.area, definition.key));
    // Starts the change tracking afresh for this value: the destructor's theme check reads the
    // same mark, so a change made before the dialog opened does not count there.
    value->clearModified();
    auto* label = new QLabel(definition.label, section.page);
    label->setTextFormat(Qt::PlainText);
    section.grid->addWidget(label, row, 0, control->labelAlignment());
    // The pair has two roles: the first widget is placed in the grid, the second is the editor
    // that a reset refreshes. A control may wrap its editor in a container, which is why both get
    // the tool tip.
    const control::IControl::Widgets widgets = control->createWidget(section.page, value);
    assertThat(widgets.first != nullptr && widgets.second != nullptr, __LINE__,
               QStringLiteral("Could not create widget for config %1::%2")
                   .arg(definition.area, definition.key));
    m_editors[definition.area].insert(definition.key, widgets.second);
    widgets.first->setToolTip(definition.description);
    widgets.second->setToolTip(definition.description);
    label->setToolTip(definition.description);
    section.grid->addWidget(widgets.first, row, 1);
}

void SettingsView::addUiExtras(QFrame* page, QGridLayout* grid, int row)
{
    auto* reset = new QToolButton(page);
    reset->setObjectName(QStringLiteral("resetShowDialogButton"));
    reset->setText(QStringLiteral("Reset 'show dialog' settings"));
    connect(reset, &QToolButton::clicked, this, &SettingsView::resetShowDialogSettings);
    grid->addWidget(reset, row, 0);
    ++row;
    // Without this preference there is no recorder, and shortcutRecorder() returns null.
    if (!config::ConfigManager::contains(UI_MINIUI_SHORTCUT))
        return;
    auto* box = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Mini Job View shortcut"), page);
    m_shortcutRecorder = new widget::ShortcutRecorderWidget(
        2, config::ConfigManager::get(UI_MINIUI_SHORTCUT)->value().toString(), page);
    m_shortcutRecorder->setObjectName(QStringLiteral("miniJobViewShortcut"));
    connect(m_shortcutRecorder, &widget::ShortcutRecorderWidget::shortcutSet, this,
            &SettingsView::setMiniJobViewShortcut);
    m_shortcutRecorder->setMinimumWidth(160);
    box->addWidget(label);
    box->addWidget(m_shortcutRecorder);
    box->addStretch();
    grid->addLayout(box, row, 0);
}

void SettingsView::addSpacers()
{
    for (const auto& sections : std::as_const(m_sections)) {
        for (const Section& section : sections) {
            // rowCount() is the first row past the existing ones, so this item lies below the
            // editors and soaks up spare height, keeping the rows together at the top.
            section.grid->addItem(
                new QSpacerItem(1, 1, QSizePolicy::Maximum, QSizePolicy::Expanding),
                section.grid->rowCount(), 0, 1, 1);
            // Takes the width the editors cannot, so labels keep theirs.
            section.grid->addItem(
                new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
        }
    }
}

// Gives null for an unknown area or key, for a preference without a row, and for an editor already
// destroyed, as the map holds guarded pointers.
QWidget* SettingsView::editor(const QString& area, const QString& key) const
{
    return m_editors.value(area).value(key);
}

void SettingsView::selectTab(const QString& name)
{
    for (int index = 0; index < m_tabs->count(); ++index) {
        if (m_tabs->tabText(index) == name) {
            m_tabs->setCurrentIndex(index);
            return;
        }
    }
}

// Prefers the plugin host's window and otherwise takes the top-level window around the dialog's
// parent. The result is null when there is neither a host nor a parent, and the shortcut is then
// stored without being registered.
QWidget* SettingsView::hotKeyWindow() const
{
    if (plugin::PluginHost* host = plugin::PluginManager::mainWindow())
        return host->pluginWindow();
    return parentWidget() ? parentWidget()->window() : nullptr;
}

void SettingsView::setMiniJobViewShortcut(const QString& text)
{
    if (!config::ConfigManager::contains(UI_MINIUI_SHORTCUT))
        return;
    QWidget* window = hotKeyWindow();
    // The old key is released before the new text is stored and registered. An empty text
    // therefore ends with no hot key registered by this method.
    if (window)
        platform::unregisterGlobalHotKey(window);
    config::ConfigManager::get(UI_MINIUI_SHORTCUT)->setValue(text, false);
    if (window && !text.isEmpty())
        platform::registerGlobalHotKey(text, window);
}

// Switches existing entries back on and does not remove them; a dialog that never stored an entry
// is not touched.
void SettingsView::resetShowDialogSettings()
{
    const std::shared_ptr<QSettings> settings = config::InternalConfigManager::settings();
    // allKeys() returns a list of its own, so writing to the settings inside the loop does not
    // disturb the iteration.
    for (const QString& key : settings->allKeys()) {
        if (key.startsWith(SHOW_DIALOG_PREFIX, Qt::CaseSensitive))
            settings->setValue(key, true);
    }
    settings->sync();
    util::information(this, QStringLiteral("Show dialog settings reset"),
                      QStringLiteral("The Vorn UI will now display all dialogs"));
}

void SettingsView::configureExternalViewers()
{
    const std::shared_ptr<config::IConfig> stored = config::ConfigManager::get(UI_EXTERNAL_VIEWERS);
    dialog::ConfigureExternalViewersDialog dialog(ExternalViewer::read(*stored), this);
    dialog.exec();
    // Closed in any way, the list it holds is the new list.
    ExternalViewer::write(*stored, dialog.viewers());
}

// Restores the defaults of visible, writable values in all registered areas, including areas
// without a tab, and then brings any open editor into line.
void SettingsView::resetSettings(QAbstractButton* button)
{
    assertThat(button != nullptr, __LINE__, QStringLiteral("Invalid button in settings dialog"));
    // Leaves at once for the Close button, whose click is delivered to this slot as well.
    if (button != m_buttons->button(QDialogButtonBox::Reset))
        return;
    if (util::question(this, QStringLiteral("Reset all preferences?"),
                       QStringLiteral("This will reset all preferences to their default values, "
                                      "are you sure you want to continue?"),
                       QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::NoButton) != QMessageBox::Yes)
        return;
    // Works on a copy, so a value registered while defaults are being restored cannot upset the
    // iterators.
    const config::ConfigRegistry registry = config::ConfigManager::areas();
    for (auto area = registry.cbegin(); area != registry.cend(); ++area) {
        for (const auto& value : area.value()) {
            if (!value->isVisible() || value->isReadOnly())
                continue;
            value->resetToDefault();
            // Values of areas without a tab, and rows that lost to another of the same order,
            // have no editor to refresh.
            QWidget* shown = m_editors.value(area.key()).value(value->definition().key);
            // Looked up after the reset, because the choice depends on the type of the value now
            // held.
            const std::shared_ptr<control::IControl> control = controlFor(value);
            if (shown && control)
                control->updateWidget(shown, value);
        }
    }
}

void SettingsView::keyPressEvent(QKeyEvent* event)
{
    // Neither Escape nor Enter closes the dialog.
    event->ignore();
}

} // namespace ui
