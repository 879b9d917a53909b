/*
 * Turns registered theme texts into a Qt style sheet plus a set of colours and applies them to the
 * whole application. setTheme takes the raw text, appends an optional supplement file, lets
 * resolvedStyleSheet replace the "@" variables and pick out the state, title-bar and base colours,
 * and hands the result to applyStyleSheet, which installs it and emits themeChanged. The colours
 * live in members of the single instance, where the list models and styleStatusButton read them.
 * The QApplication must exist before the instance is first asked for.
 */
#include "ui/ThemeManager.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "image/IconTint.h"
#include "logging/LogManager.h"
#include "model/StatusColours.h"
#include "plugin/PluginHost.h"
#include "plugin/PluginManager.h"
#include "supervisor/record/ListTable.h"
#include "util/Assert.h"
#include "util/Constants.h"
#include "util/StringHelpers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTextStream>
#include <QToolButton>

#include <algorithm>

namespace ui {

namespace {

const QString sourcePath = QStringLiteral("vornui/src/L3/ui/themeManager");

// The window registered with the plugin manager: the status buttons follow its font and palette
// and a title-bar colour needs its native window.
QWidget* mainWindow()
{
    // Null until a window is registered, so callers need a path without one: applyStyleSheet skips
    // the native window and styleStatusButton takes the button's own font and palette.
    plugin::PluginHost* host = plugin::PluginManager::mainWindow();
    return host ? host->pluginWindow() : nullptr;
}

// The fallback covers a definition the configuration does not contain; a contained one gives its
// own value, whatever that is.
QVariant preferenceValue(const ConfigDefinition& definition, const QVariant& fallback)
{
    if (!config::ConfigManager::contains(definition))
        return fallback;
    return config::ConfigManager::get(definition)->value();
}

// Every "<prefix>(state):<colour>;" of the text into the table, left to right.
void readStateColors(const QString& text, const QString& prefix, QMap<QString, QColor>& table)
{
    // Both captures are non-greedy and free of blanks: with the prefix "job-status-color-", the
    // text "job-status-color-failed: #ff0000;" stores #ff0000 under "failed". When a state occurs
    // twice, the later one wins.
    static const QString body = QStringLiteral("(\\S+?):\\s*(\\S+?);");
    const QRegularExpression pattern(QRegularExpression::escape(prefix) + body);
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        table[match.captured(1)] = QColor(match.captured(2));
    }
}

} // namespace

const QString ThemeManager::defaultThemeName = QStringLiteral("Blue");

ThemeManager::ThemeManager()
    : QObject(nullptr)
{
    // The cast gives null when there is no application object yet or when it is a plain
    // QCoreApplication, which has no style sheet to set.
    m_application = qobject_cast<QApplication*>(QCoreApplication::instance());
    exception::assertCondition(m_application != nullptr, sourcePath, __LINE__,
                               QStringLiteral("Invalid application passed to ThemeManager"));
    // Transparent entries stand in until a theme names a colour. They also make the states known
    // to the table, which styleStatusButton asks with contains() before it tints an icon.
    for (const char* state :
         {"complete", "failed", "killed", "dying", "running", "blocked", "pending", ""})
        m_jobStatusColors.insert(QLatin1String(state), QColor(Qt::transparent));
    for (const char* state : {"locked", "idle", "running", "down", "panic", "registering", ""})
        m_workerStatusColors.insert(QLatin1String(state), QColor(Qt::transparent));
    m_supplementFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/themes");
    // The detail models colour their rows by status without knowing the widget layer.
    model::setJobStatusColourSource(
        [this](const QString& status) { return m_jobStatusColors.value(status); });
}

ThemeManager::~ThemeManager() = default;

// Built on the first call and kept by the static pointer until the process ends, so the status
// colour source, which captures the bare object, does not outlive it during normal running.
std::shared_ptr<ThemeManager> ThemeManager::instance()
{
    static const std::shared_ptr<ThemeManager> manager(new ThemeManager());
    return manager;
}

ThemeManager* ThemeManager::instancePointer()
{
    return instance().get();
}

// Keeps the text unresolved and replaces an earlier theme of the same name. Variables are worked
// out when the theme is applied, so registering the current theme again shows only after
// reapplyTheme.
void ThemeManager::registerTheme(const QString& name, const QString& styleSheet)
{
    m_themes.insert(name, styleSheet);
}

QString ThemeManager::resolvedStyleSheet(const QString& text)
{
    // A whole line "@name: value;" with a value of one token; the rest of the line is ignored.
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*(@\\S+?):\\s*(\\S+?)\\s*;.*$"));
    // Declarations are taken out of the sheet because Qt's parser does not know them. A repeated
    // name keeps its last value, which lets the appended supplement override a variable of the
    // theme. A line such as "@edge: 1px solid;" does not match, having two tokens, and stays in
    // the sheet.
    QMap<QString, QString> variables;
    QStringList kept;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = declaration.match(line);
        if (match.hasMatch())
            variables.insert(match.captured(1), match.captured(2));
        else
            kept.append(line);
    }
    QString sheet = kept.join(QLatin1Char('\n'));

    // Longest names first, so "@tint2" is replaced before "@tint" and values that name a shorter
    // variable are resolved by its later replacement.
    QStringList names = variables.keys();
    std::stable_sort(names.begin(), names.end(), [](const QString& left, const QString& right) {
        return left.size() > right.size();
    });
    // Replacement is plain text, one name after the other. With "@tint2: @tint;" and "@tint:
    // #336699;", the text "color: @tint2" first becomes "color: @tint" and then "color: #336699".
    for (const QString& name : qAsConst(names)) {
        const QString& value = variables[name];
        if (name == QLatin1String("@tint"))
            m_tintColor = QColor(value);
        else if (name == QLatin1String("@foreground"))
            m_foregroundColor = QColor(value);
        else if (name == QLatin1String("@background"))
            m_backgroundColor = QColor(value);
        sheet.replace(name, value);
    }

    // Must follow the replacement, so that a state colour may be given as a variable.
    readStateColors(sheet, QStringLiteral("job-status-color-"), m_jobStatusColors);
    readStateColors(sheet, QStringLiteral("worker-status-color-"), m_workerStatusColors);

    // Cleared first, so that a theme without a title-bar colour does not inherit the one of the
    // theme before it. Only the first declaration in the sheet counts.
    m_titleBarColor = QColor(Qt::transparent);
    static const QRegularExpression titleBar(QStringLiteral("title-bar-color\\s*:\\s*(\\S+?);"));
    const QRegularExpressionMatch title = titleBar.match(sheet);
    if (title.hasMatch())
        m_titleBarColor = QColor(title.captured(1));
    return sheet;
}

void ThemeManager::setTheme(const QString& name)
{
    if (!m_themes.contains(name)) {
        // A saved theme whose file was removed must not stop the program from starting.
        const bool hasDefault = m_themes.contains(defaultThemeName);
        logging::LogManager::log(
            LOG_LEVEL_WARNING,
            hasDefault ? QStringLiteral("No such theme %1, using %2").arg(name, defaultThemeName)
                       : QStringLiteral("No such theme %1, using no theme").arg(name),
            sourcePath, __LINE__);
        // The nested call cannot recurse further, since the default theme was just found. The
        // default's name then becomes the current theme, not the name asked for.
        if (hasDefault)
            setTheme(defaultThemeName);
        else
            applyStyleSheet(QString(), QString());
        return;
    }

    // Themes may point at the program's glyphs.
    image::registerIconResources();
    QString text = m_themes.value(name);
    // The supplement is optional: when the file cannot be opened, the theme is used as registered.
    // It is read again on each call, so reapplyTheme picks up an edited file.
    QFile supplement(QStringLiteral("%1/%2_windows.extra").arg(m_supplementFolder, name));
    if (supplement.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&supplement);
        stream.setCodec("UTF-8");
        text += stream.readAll();
    }
    applyStyleSheet(name, resolvedStyleSheet(text));
}

void ThemeManager::applyStyleSheet(const QString& name, const QString& styleSheet)
{
    // An empty name means no theme. resolvedStyleSheet has not run on that path, so the title-bar
    // colour of the previous theme has to be cleared here.
    if (name.isEmpty())
        m_titleBarColor = QColor(Qt::transparent);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_application->setStyleSheet(styleSheet);
    if (m_titleBarColor.alpha() != 0) {
        // Asking for the id makes Qt create the native window if there is none yet; the value
        // itself is not needed.
        if (QWidget* window = mainWindow())
            window->winId();
    }
    // Set before the signal, so that receivers already see the new name together with the new
    // colours. The wait cursor stays until directly connected receivers have returned.
    m_currentTheme = name;
    emit themeChanged();
    QApplication::restoreOverrideCursor();
}

// Runs the whole of setTheme again, colours and signal included; without a current theme it does
// nothing.
void ThemeManager::reapplyTheme()
{
    if (!m_currentTheme.isEmpty())
        setTheme(m_currentTheme);
}

void ThemeManager::styleStatusButton(QToolButton* button, const QString& listType,
                                     const QString& state, const QString& iconName)
{
    const bool showLabels = preferenceValue(UI_STATUS_BUTTON_SHOW_LABELS, false).toBool();
    const bool showIcons = preferenceValue(UI_STATUS_BUTTON_SHOW_ICONS, false).toBool();
    // With neither label nor icon there would be nothing to show, so the button is hidden. Past
    // this point at least one of the two is on.
    if (!showLabels && !showIcons) {
        button->hide();
        return;
    }
    if (button->isHidden())
        button->show();

    const QString label = ::util::capitalizeFirstLetter(state);
    button->setToolTip(label);
    const QString icon =
        iconName.isEmpty() ? QStringLiteral("%1List/%1ListStatus%2_64x64.png").arg(listType, label)
                           : iconName;
    const int side = preferenceValue(UI_STATUS_BUTTON_ICON_SIZE, 26).toInt();
    const QSize iconSize(side, side);

    QWidget* window = mainWindow();
    QSize textSize(0, 0);
    if (showLabels) {
        // One sample for every button, so a row of buttons shares one width.
        const QFontMetrics metrics(window ? window->font() : button->font());
        textSize = metrics.boundingRect(QStringLiteral("Complete")).size();
    }
    // The wider of text and icon decides. With icons of 26 and a sample text of 50 by 16, the
    // button is 56 wide and 26 + 16 + 10 = 52 high; without labels it is a square of 32.
    const int width = std::max(textSize.width(), side) + 6;
    const int height = showLabels ? side + textSize.height() + 10 : width;
    const QColor plain =
        (window ? window->palette() : button->palette()).color(QPalette::WindowText);

    if (showLabels) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setText(label);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setText(QString());
    }

    if (showIcons) {
        button->update();
        const QSize buttonSize(width, height);
        // The plain icon is set first and remains when the hue preference is not defined or the
        // state has no entry in the colour table.
        image::setButtonIcon(button, icon, buttonSize, iconSize, plain, plain);
        if (config::ConfigManager::contains(UI_STATUS_BUTTONS_USE_THEME_HUE)) {
            const auto manager = instance();
            // Any list type other than the job kind takes the worker colours.
            const QMap<QString, QColor>& table = listType == type::list::kJobKindName
                                                     ? manager->jobStatusColors()
                                                     : manager->workerStatusColors();
            if (table.contains(state)) {
                const bool useHue =
                    config::ConfigManager::get(UI_STATUS_BUTTONS_USE_THEME_HUE)->value().toBool();
                image::setButtonIcon(button, icon, buttonSize, iconSize,
                                     useHue ? table.value(state) : plain, plain);
            }
        }
    } else {
        // Reached only with labels on. The old icon is dropped in case icons were on before, and
        // only the width is fixed, so a row of text buttons stays even.
        button->setIcon(QIcon());
        button->setFixedWidth(width);
        button->update();
    }
}

} // namespace ui
