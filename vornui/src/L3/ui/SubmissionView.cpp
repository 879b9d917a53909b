/*
 * Presents a submission plugin's arguments as a form and turns them into a command line and a
 * submitted job. Data runs both ways: a changed argument schedules a rebuild that fills the
 * plugin's command template in the Python module, and text typed into the command line is parsed
 * back into the arguments. Signal blockers and a pending flag keep these two paths from feeding
 * each other. On submission the job script is built first, then the plugin's hooks run around the
 * sending. The arguments and their editors can outlive the form, so the destructor hands the
 * editors back.
 */
#include "ui/SubmissionView.h"

#include "ui_SubmissionView.h"

#include "plugin/Argument.h"
#include "plugin/PluginHost.h"
#include "plugin/PluginManager.h"
#include "plugin/ShellWord.h"
#include "plugin/integration/SubmissionWrappers.h"
#include "plugin/pack/SubmissionPlugin.h"
#include "ui/WidgetBuilder.h"
#include "ui/util/LongOperation.h"
#include "ui/util/ModalDialogs.h"
#include "ui/util/WaitCursorGuard.h"
#include "ui/widget/LabelWidget.h"
#include "ui/widget/Widget.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "preference/PreferenceManager.h"
#include "python/PythonEnvironment.h"
#include "util/Assert.h"
#include "util/Constants.h"
#include "util/StringHelpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTextCursor>
#include <QTimer>

namespace ui {

namespace {

const QString SOURCE = QStringLiteral("vornui/src/L3/ui/submissionView");
const QString SEARCH_RESULTS = QStringLiteral("Search results");
const QString KEY_SEPARATOR = QStringLiteral("|||");
const QString PLUGIN_ERROR_TITLE = QStringLiteral("Submission Plugin Error");
// Private-use characters around a kept word's number; a stand-in never reaches the screen.
const QChar KEPT_WORD_START(0xE000);
const QChar KEPT_WORD_END(0xE001);

// Reports under the fixed SOURCE name with the line the caller passes, so a failure points to the
// check that failed and not to this helper.
void check(bool condition, int line, const QString& message)
{
    exception::assertCondition(condition, SOURCE, line, message);
}

// Gives null when no host is registered; the form is then a dialog without a parent.
QWidget* mainWindowWidget()
{
    plugin::PluginHost* host = plugin::PluginManager::mainWindow();
    return host ? host->pluginWindow() : nullptr;
}

bool isPathType(const QString& type)
{
    return type == QLatin1String("path") || type == QLatin1String("combo_path");
}

// Works on a copy: c:\jobs comes back as c:\\jobs and the caller's text stays as it was.
QString doubledBackslashes(const QString& text)
{
    return QString(text).replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

// The module variable of an argument: its name with . - ( ) and blanks as underscores.
QString variableName(const QString& name)
{
    // The name "-frame.range (x)" becomes "_frame_range__x_". Names that differ in these
    // characters alone, such as a-b and a.b, end up as the same variable, and the one inserted
    // later wins.
    QString variable = name;
    for (const QChar c :
         {QLatin1Char('.'), QLatin1Char('-'), QLatin1Char(')'), QLatin1Char('('), QLatin1Char(' ')})
        variable.replace(c, QLatin1Char('_'));
    return variable;
}

// A table's value as Python's dict() reads it: rows of two cells.
QVariant tableAsMap(const QVariant& value)
{
    if (value.userType() == QMetaType::QVariantMap)
        return value;
    QVariantMap map;
    // A row with any other number of cells is left out, and a repeated first cell keeps the value
    // of its last row.
    for (const QVariant& row : value.toList()) {
        const QStringList cells = row.toStringList();
        if (cells.size() == 2)
            map.insert(cells[0], cells[1]);
    }
    return map;
}

// A preference that is not registered counts as switched off.
bool rememberLastJob()
{
    return config::ConfigManager::contains(UI_SUBMISSION_REMEMBER_LAST_JOB) &&
           config::ConfigManager::get(UI_SUBMISSION_REMEMBER_LAST_JOB)->value().toBool();
}

bool isAdministrator()
{
    return config::ConfigManager::contains(VORN_IS_ADMIN) &&
           config::ConfigManager::get(VORN_IS_ADMIN)->value().toBool();
}

} // namespace

// Builds the form in a fixed order: pages first, as the list width and the first selection depend
// on them, then the connections, then the first selection. The base and type pages are kept apart
// as well as merged, since the command line and the modify mode treat them differently.
SubmissionView::SubmissionView(plugin::pack::SubmissionPlugin* plugin, const QString& viewName,
                               const plugin::PagedArgumentMap& basePages,
                               const plugin::PagedArgumentMap& typePages,
                               const python::Module& module,
                               const QMap<QString, python::Object>& callbacks)
    : QDialog(mainWindowWidget())
    , m_callbacks(callbacks)
    , m_ui(new ::Ui::SubmissionView)
    , m_module(module)
    , m_basePages(basePages)
    , m_typePages(typePages)
    , m_allPages(plugin::PagedArgumentMap::merge({basePages, typePages}))
    , m_viewName(viewName)
    , m_plugin(plugin)
{
    m_ui->setupUi(this);
    check(plugin != nullptr, __LINE__, QStringLiteral("Invalid submission plugin"));
    buildPages(m_basePages);
    // An entry without flags cannot be selected; it separates the plugin's base pages from those
    // of its type.
    auto* divider = new QListWidgetItem(QString(), m_ui->sectionList);
    divider->setFlags(Qt::NoItemFlags);
    buildPages(m_typePages);
    // Registered under the text of its list entry, so pageChanged() finds it by the same lookup as
    // the argument pages.
    m_pageWidgets.insert(SEARCH_RESULTS, m_ui->searchResultsPage);

    // Measured after the entries exist, since the column's size hint comes from their texts.
    m_ui->sectionList->setFixedWidth(m_ui->sectionList->sizeHintForColumn(0) + 15);
    m_ui->parameterSearchText->setFixedWidth(m_ui->sectionList->width());

    connect(m_ui->submitButton, &QPushButton::clicked, this, &SubmissionView::submit);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &SubmissionView::cancel);
    connect(m_ui->sectionList, &QListWidget::currentTextChanged, this,
            &SubmissionView::pageChanged);
    connect(m_ui->parameterSearchText, &QLineEdit::textChanged, this,
            &SubmissionView::updateParameterSearch);
    connect(m_ui->commandLineText, &QTextEdit::textChanged, this,
            &SubmissionView::commandLineChanged);
    connect(m_ui->parametersStack, &QStackedWidget::currentChanged, this,
            &SubmissionView::pageIndexChanged);
    connect(plugin, &plugin::pack::SubmissionPlugin::commandLineChanged, this,
            &SubmissionView::updateCommandLine);

    // Follows the connections, so that selecting the first entry makes pageChanged() bring up its
    // page.
    m_ui->sectionList->setCurrentRow(0);
    m_ui->parameterSearchText->setFocus();

    const QString commandTemplate = plugin->commandTemplate();
    if (!commandTemplate.isEmpty()) {
        const QSignalBlocker blocker(m_ui->commandTemplateText);
        m_ui->commandTemplateText->setPlainText(commandTemplate);
    } else {
        m_ui->commandTemplateText->hide();
        m_ui->commandTemplateLabel->hide();
        m_ui->commandLineLabel->hide();
        m_ui->commandLineText->hide();
    }
    // Connected after the box was filled, so the initial text is not taken for an edit and sent
    // back to the plugin.
    connect(m_ui->commandTemplateText, &QTextEdit::textChanged, this,
            &SubmissionView::commandTemplateEdited);

    // The hooks and the module go while the interpreter still runs.
    connect(python::PythonEnvironment::instance(), &python::PythonEnvironment::aboutToFinalize,
            this, [this] {
                m_callbacks.clear();
                m_module = python::Module();
            });

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &SubmissionView::showContextMenu);
    connect(m_ui->resetButton, &QPushButton::released, this, &SubmissionView::reset);
}

// Returns the borrowed editors before the base class destroys the form's children. An editor still
// parented inside the form at that point would be deleted with it, and its argument would lose it.
SubmissionView::~SubmissionView()
{
    releaseSearchWidgets();
    // The editors belong to their arguments: a later form of the plugin shows them again.
    for (const std::shared_ptr<plugin::Argument>& argument : m_allPages.arguments()) {
        QWidget* widget = argument->widget();
        QFrame* frame = argument->frame();
        // Without a frame and a layout there is no place to return the editor to, so it stays
        // where it is.
        if (widget && frame && frame->layout()) {
            widget->setParent(frame);
            frame->layout()->addWidget(widget);
        }
    }
    m_plugin = nullptr;
    // Frees the struct of pointers alone; the widgets it names are children of the dialog and go
    // with it.
    delete m_ui;
}

// Adds a stacked page and a list entry for each non-empty page, and a row for each argument on it.
// Runs once for the base pages and once for the type pages; caption widths are evened out over the
// pages of one call, not between the two.
void SubmissionView::buildPages(const plugin::PagedArgumentMap& pages)
{
    QList<QLabel*> captions;
    int captionWidth = 0;
    QList<QGridLayout*> grids;
    for (const QString& pageName : pages.order) {
        const plugin::ArgumentPage page = pages.page(pageName);
        if (page.isEmpty())
            continue;
        auto* pageWidget = new QWidget(m_ui->parametersStack);
        pageWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        pageWidget->setObjectName(pageName);
        m_ui->parametersStack->addWidget(pageWidget);
        auto* grid = new QGridLayout(pageWidget);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        grids.append(grid);
        m_pageWidgets.insert(pageName, pageWidget);
        auto* entry = new QListWidgetItem(pageName, m_ui->sectionList);

        for (const QString& name : page.order) {
            const std::shared_ptr<plugin::Argument> argument = page.arguments.value(name);
            if (!argument)
                continue;
            const int row = grid->rowCount();
            QString caption = name;
            const QString note = argument->defaultOrigin();
            auto* container = new QWidget(this);
            // The editor is placed in a container of its own, so that an inline label can sit
            // beside it in a single grid cell.
            QWidget* widget = argumentWidget(name, argument, container);
            check(widget != nullptr, __LINE__,
                  QStringLiteral("Invalid widget for argument '%1'").arg(name));
            if (argument->isHidden())
                widget->hide();
            if (auto* bound = qobject_cast<widget::Widget*>(widget))
                bound->setArgument(argument);
            {
                // Showing the stored value is no change of the argument.
                const QSignalBlocker blocker(argument.get());
                WidgetBuilder::setValue(argument->type(), widget, argument->valueText(), true);
            }
            const QVariantMap definition = argument->definition();
            // Combines both sources of help: the tooltip "First frame" with the origin "site"
            // reads "First frame (site)". With one of the two missing, the other stands alone.
            QString tooltip = note;
            if (definition.contains(QStringLiteral("tooltip"))) {
                const QString text = definition.value(QStringLiteral("tooltip")).toString();
                tooltip = note.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, note);
            }
            if (!tooltip.isEmpty())
                widget->setToolTip(tooltip);
            // Replaces the argument's name as the row's caption. The argument's own label(), used
            // further down, is a different text shown directly beside the editor.
            if (definition.contains(QStringLiteral("label")))
                caption = definition.value(QStringLiteral("label")).toString();

            auto* rowLayout = new QHBoxLayout;
            if (!argument->isHidden()) {
                auto* label = new QLabel(this);
                label->setAlignment(WidgetBuilder::labelAlignment(argument->type()));
                label->setToolTip(tooltip);
                if (argument->isRequired()) {
                    // Rich text is needed for the colour, so the caption is escaped first; the
                    // optional case uses plain text and shows any markup characters as typed. The
                    // page's list entry turns red as well, to point to pages with required fields.
                    label->setTextFormat(Qt::RichText);
                    label->setText(
                        QStringLiteral("<font color='Red'>%1</font>").arg(caption.toHtmlEscaped()));
                    entry->setForeground(QBrush(Qt::red, Qt::SolidPattern));
                } else {
                    label->setTextFormat(Qt::PlainText);
                    label->setText(caption);
                }
                grid->addWidget(label, row, 0);
                // Gives the label its natural width now, before any layout has run; the common
                // caption width below is taken from it.
                label->adjustSize();
                captionWidth = qMax(captionWidth, label->width());
                captions.append(label);
                if (!argument->label().isEmpty()) {
                    auto* inline_ = new QLabel(argument->label(), this);
                    inline_->setTextFormat(Qt::PlainText);
                    rowLayout->addWidget(inline_);
                }
            }
            rowLayout->addWidget(widget);
            rowLayout->setContentsMargins(0, 1, 0, 1);
            rowLayout->setSpacing(3);
            container->setContentsMargins(0, 0, 0, 0);
            container->setLayout(rowLayout);
            if (!argument->isHidden()) {
                grid->addWidget(container, row, 1);
                // The key carries page, caption and tooltip, so updateParameterSearch() can match
                // any of them. Hidden arguments get no key and are never offered as search
                // results.
                const QString key = pageName + KEY_SEPARATOR + caption + KEY_SEPARATOR + tooltip;
                m_searchKeys.append(key);
                m_searchIndex.insert(key, argument);
            } else {
                container->hide();
            }
            // Hidden arguments are connected too, since their values still go into the command
            // line and the required check.
            connect(argument.get(), &plugin::Argument::updated, this,
                    &SubmissionView::updateCommandLine);
            connect(argument.get(), &plugin::Argument::updated, this,
                    &SubmissionView::checkHaveRequiredArgumentsSet);
        }
    }
    for (QGridLayout* grid : qAsConst(grids)) {
        const int last = grid->rowCount();
        grid->addItem(new QSpacerItem(1, 1, QSizePolicy::Maximum, QSizePolicy::Expanding), last, 0,
                      1, 1);
        // Spare height goes below the rows, not into a tall editor among them.
        grid->setRowStretch(last, 1);
    }
    for (QLabel* caption : qAsConst(captions))
        caption->setFixedWidth(captionWidth + 5);
    doCheckHaveRequiredArgumentsSet(checkedPages());
}

// Returns the argument's own editor, moved under the given parent, or a label widget bound to the
// argument when it has a type but no editor. An argument without a type yields no widget, which is
// logged and then fails the last check.
QWidget* SubmissionView::argumentWidget(const QString& name,
                                        const std::shared_ptr<plugin::Argument>& argument,
                                        QWidget* parent)
{
    check(!name.isEmpty(), __LINE__, QStringLiteral("Cannot get widget with an empty name"));
    check(argument != nullptr, __LINE__, QStringLiteral("Invalid argument"));
    check(parent != nullptr, __LINE__, QStringLiteral("Invalid parent view"));
    QWidget* widget = nullptr;
    if (!argument->type().isEmpty()) {
        widget = argument->widget();
        if (widget) {
            widget->setParent(parent);
            // Moving it hid it; a hidden argument is hidden again by the caller.
            widget->show();
        } else {
            auto* label = new widget::LabelWidget(name, parent);
            label->setArgument(argument);
            widget = label;
        }
    } else {
        logging::LogManager::log(LOG_LEVEL_CRITICAL,
                                 QStringLiteral("Could not build widget for '%1'").arg(name),
                                 SOURCE, __LINE__);
    }
    check(widget != nullptr, __LINE__, QStringLiteral("Could not build widget for '%1'").arg(name));
    return widget;
}

// Forms a pair with pageIndexChanged(): this direction follows the list, the other follows the
// stack. A text without a page, such as the divider's, leaves the shown page as it is.
void SubmissionView::pageChanged(const QString& name)
{
    if (QWidget* page = m_pageWidgets.value(name))
        m_ui->parametersStack->setCurrentWidget(page);
}

void SubmissionView::pageIndexChanged(int index)
{
    const QWidget* page = m_ui->parametersStack->widget(index);
    if (!page)
        return;
    // Works because buildPages() gave each page its name as object name, the same text as its list
    // entry.
    const QList<QListWidgetItem*> found =
        m_ui->sectionList->findItems(page->objectName(), Qt::MatchExactly);
    if (found.isEmpty())
        return;
    // Selecting the entry would otherwise call pageChanged() and start the round again.
    const QSignalBlocker blocker(m_ui->sectionList);
    m_ui->sectionList->setCurrentItem(found.first());
}

void SubmissionView::reset()
{
    for (const std::shared_ptr<plugin::Argument>& argument : m_allPages.arguments())
        argument->resetToDefault();
    updateCommandLine();
}

void SubmissionView::resetPage()
{
    const QListWidgetItem* current = m_ui->sectionList->currentItem();
    const QString pageName = current ? current->text() : QString();
    // The search results and the divider are no page of the form: nothing to reset.
    if (!m_allPages.hasPage(pageName))
        return;
    const plugin::ArgumentPage page = m_allPages.page(pageName);
    for (const QString& name : page.order) {
        if (const std::shared_ptr<plugin::Argument> argument = page.arguments.value(name))
            argument->resetToDefault();
    }
}

// A modify form is judged by its base pages, because it leaves out the type pages and an empty
// required field there could not be filled in.
const plugin::PagedArgumentMap& SubmissionView::checkedPages() const
{
    return m_modifyMode ? m_basePages : m_allPages;
}

void SubmissionView::checkHaveRequiredArgumentsSet()
{
    doCheckHaveRequiredArgumentsSet(checkedPages());
}

// Starts from an enabled button and a cleared tool tip, then stops at the first required argument
// whose text is empty and names it. With three fields missing, the user learns of them one after
// another. During a submission the button stays disabled whatever the fields hold.
void SubmissionView::doCheckHaveRequiredArgumentsSet(const plugin::PagedArgumentMap& arguments)
{
    m_ui->submitButton->setEnabled(!m_submitting);
    m_ui->submitButton->setToolTip(QString());
    for (const QString& pageName : arguments.order) {
        const plugin::ArgumentPage page = arguments.page(pageName);
        for (const QString& name : page.order) {
            const std::shared_ptr<plugin::Argument> argument = page.arguments.value(name);
            if (argument && argument->isRequired() && argument->valueText().isEmpty()) {
                m_ui->submitButton->setEnabled(false);
                m_ui->submitButton->setToolTip(
                    QStringLiteral("Argument '%1' in page '%2' is required to be set before "
                                   "submission")
                        .arg(name, pageName));
                return;
            }
        }
    }
}

// The flag changes which pages checkedPages() returns and which path submit() takes. The button's
// state follows at the next check, which showing the form triggers.
void SubmissionView::setModifyMode()
{
    m_modifyMode = true;
    m_ui->submitButton->setText(tr("Modify"));
    m_ui->commandLineText->hide();
    m_ui->commandLineLabel->hide();
    m_ui->commandTemplateText->hide();
    m_ui->commandTemplateLabel->hide();
}

QString SubmissionView::commandLineText() const
{
    return m_ui->commandLineText->toPlainText();
}

// Works in two stages. The type pages' arguments are first joined into `argv`; then the arguments
// of both page sets, together with `argv`, fill the plugin's template through Python's % operator.
// Without a template the result is empty. If Python cannot fill it, the last good line is returned
// again.
QString SubmissionView::buildCommandLine(bool forSubmission)
{
    QStringList tokens;
    m_keptWords.clear();
    const auto typeArguments = plugin::flattenArguments(m_typePages);
    for (const std::shared_ptr<plugin::Argument>& argument : typeArguments) {
        const QString text = argument->valueText();
        // Such an argument adds nothing to `argv`, but it still enters the dictionary below and
        // can be named in the template.
        if (text.isEmpty() || argument->arg().isEmpty())
            continue;
        const QVariant value = argument->value();
        // A true switch contributes its flag without a value. For a false one both parts are
        // empty, so it is skipped below and leaves no trace in the line.
        const bool isBool = value.userType() == QMetaType::Bool;
        const QString flag = isBool && !value.toBool() ? QString() : argument->arg();
        // The shown line doubles a path's backslashes; the submitted one keeps every value as
        // typed, and the job script's encoding keeps every backslash.
        QString valuePart = isBool                         ? QString()
                            : argument->shellQuote()       ? keptWord(text)
                            : forSubmission                ? text
                            : isPathType(argument->type()) ? doubledBackslashes(text)
                                                           : text;
        if (flag.isEmpty() && valuePart.isEmpty())
            continue;
        // A shell-quoted value already brings the quotes it needs; a second pair would become part
        // of the value.
        if (argument->quote() && !argument->shellQuote())
            valuePart = QLatin1Char('"') + valuePart + QLatin1Char('"');
        // The flag -s with a blank as separator and the value 10 gives "-s 10".
        tokens.append(flag + argument->argValueSeparator() + valuePart);
    }
    const QString argv = tokens.join(QLatin1Char(' '));
    if (!m_plugin || m_plugin->commandTemplate().isEmpty())
        return QString();

    ++m_commandLineBuilds;
    QVariantMap commandDict{{QStringLiteral("argv"), argv}};
    QVariantMap variables;
    for (const std::shared_ptr<plugin::Argument>& argument : plugin::flattenArguments(m_basePages))
        addCommandDictEntry(argument, commandDict, variables);
    // Runs after the base arguments, so a type argument with the same key or variable name
    // replaces the base one.
    for (const std::shared_ptr<plugin::Argument>& argument : typeArguments)
        addCommandDictEntry(argument, commandDict, variables);
    // One pass into Python, values as data. A template Python cannot fill leaves `command` as
    // it was: the last good line. Plugins see the quoted words in commandDict and command;
    // the template is filled with their stand-ins so that the blank run below leaves them whole.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QVariantMap shownDict = commandDict;
    for (auto it = shownDict.begin(); it != shownDict.end(); ++it)
        it.value() = withKeptWords(it.value().toString());
    // The argument variables are loaded first, so an argument that happens to be called
    // command_template or commandDict cannot displace the entries set after it.
    if (m_module.exec(QStringLiteral("_vn_globals = globals()\n"
                                     "_vn_globals.update(_vn_variables)\n"
                                     "_vn_globals['command_template'] = _vn_template\n"
                                     "_vn_globals['commandDict'] = _vn_shown\n"
                                     "_vn_globals['command'] = _vn_template % _vn_dict\n"),
                      QStringLiteral("<command template of %1>").arg(m_viewName),
                      {{QStringLiteral("_vn_variables"), variables},
                       {QStringLiteral("_vn_template"), m_plugin->commandTemplate()},
                       {QStringLiteral("_vn_dict"), commandDict},
                       {QStringLiteral("_vn_shown"), shownDict}})) {
        // The module's `command` gets the words back with the template's spacing intact. For the
        // returned line, blanks are collapsed before the words return: a kept word holding two
        // blanks in a row keeps both, while two blanks in the template shrink to one.
        QString withStandIns = m_module.text(QStringLiteral("command"));
        m_module.setVariable(QStringLiteral("command"), withKeptWords(withStandIns));
        m_lastCommandLine = withKeptWords(withStandIns.replace(blanks, QStringLiteral(" ")));
    } else if (m_lastCommandLine.isNull()) {
        // A form that never filled its template shows what an earlier form of the plugin did.
        return m_module.text(QStringLiteral("command")).replace(blanks, QStringLiteral(" "));
    }
    return m_lastCommandLine;
}

// A shell-quoted word as it goes into the template: a stand-in without white space when the
// word has some, so that collapsing the line's blanks keeps the value as typed.
QString SubmissionView::keptWord(const QString& text)
{
    const QString word = plugin::shell::quotedWord(text);
    static const QRegularExpression space(QStringLiteral("\\s"));
    if (!word.contains(space))
        return word;
    // The number is the word's index in the list: the second word kept in a build is number 1,
    // enclosed by the two marker characters. An argument used both in `argv` and in the dictionary
    // is kept twice, under two numbers.
    m_keptWords.append(word);
    return QString(KEPT_WORD_START) + QString::number(m_keptWords.size() - 1) + KEPT_WORD_END;
}

QString SubmissionView::withKeptWords(const QString& text) const
{
    if (m_keptWords.isEmpty() || !text.contains(KEPT_WORD_START))
        return text;
    static const QRegularExpression standIn(QStringLiteral("\\x{E000}([0-9]+)\\x{E001}"));
    QString result;
    int last = 0;
    QRegularExpressionMatchIterator it = standIn.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const int index = match.captured(1).toInt();
        if (index < 0 || index >= m_keptWords.size())
            continue;
        result += text.midRef(last, match.capturedStart() - last);
        result += m_keptWords.at(index);
        last = match.capturedEnd();
    }
    return result + text.midRef(last);
}

// Feeds both maps from one argument: the variables get the typed value, with a table turned into a
// dictionary, while the template's dictionary gets text under the flag or, failing that, the name.
void SubmissionView::addCommandDictEntry(const std::shared_ptr<plugin::Argument>& argument,
                                         QVariantMap& commandDict, QVariantMap& variables)
{
    const QVariant value = argument->value();
    variables.insert(variableName(argument->name()),
                     argument->type() == QLatin1String("table") ? tableAsMap(value) : value);
    const QString text = argument->valueText();
    commandDict.insert(argument->flagOrName(), argument->shellQuote() ? keptWord(text) : text);
}

// Builds the line anew and does not read the shown one, where path values have doubled
// backslashes. As a side effect m_lastCommandLine holds the submission form until the next
// rebuild.
QString SubmissionView::submissionCommandText()
{
    return ::util::escapeDoubleQuotes(::util::escapeBackslashes(buildCommandLine(true)));
}

// Merges a burst of changes into one rebuild: if reset() alters forty arguments, the first notice
// starts the timer and the other thirty-nine return here. The rebuild runs when control is back in
// the event loop.
void SubmissionView::updateCommandLine()
{
    if (m_commandLinePending)
        return;
    m_commandLinePending = true;
    QTimer::singleShot(0, this, &SubmissionView::flushCommandLine);
}

void SubmissionView::flushCommandLine()
{
    // Lets a caller force the pending rebuild early; the timer then finds the flag cleared and
    // does nothing.
    if (!m_commandLinePending)
        return;
    rebuildCommandLine();
}

void SubmissionView::rebuildCommandLine()
{
    // Cleared before the work starts, so a change arriving during the build schedules another one
    // and is not lost.
    m_commandLinePending = false;
    // A modify form hides the command line and never submits it; its template may name fields
    // of the type's pages, which the form leaves out, and Python would report each as missing.
    if (m_plugin && !m_modifyMode && !m_plugin->commandTemplate().isEmpty()) {
        const QString line = buildCommandLine(false);
        QTextEdit* edit = m_ui->commandLineText;
        if (edit->toPlainText() != line) {
            // Keep the caret where the user was typing.
            const int position = edit->textCursor().position();
            // Without the blocker the new text would reach commandLineChanged() and be parsed back
            // into the arguments it was just made from.
            const QSignalBlocker blocker(edit);
            edit->setPlainText(line);
            QTextCursor cursor = edit->textCursor();
            // The new line may be shorter: a caret at 40 in a line of now 25 characters moves to
            // 25, as a position past the end is not valid.
            cursor.setPosition(qMin(position, line.size()));
            edit->setTextCursor(cursor);
        }
    }
    // Reached in modify mode and without a template as well, because the submit button depends on
    // this check in those cases too.
    checkHaveRequiredArgumentsSet();
}

void SubmissionView::commandTemplateEdited()
{
    if (m_plugin)
        m_plugin->setCommandTemplate(m_ui->commandTemplateText->toPlainText());
}

// Takes typed text back into the arguments. parseCommandLine() finds the words belonging to each
// argument, and this method assigns them. A rebuild follows only if a value really changed, so the
// user's spacing survives typing that alters nothing.
void SubmissionView::commandLineChanged()
{
    // buildCommandLine() stores the template in this variable; while it is empty there is nothing
    // the typed line could be matched with.
    if (m_module.text(QStringLiteral("command_template")).isEmpty()) {
        logging::LogManager::log(
            LOG_LEVEL_WARNING,
            QStringLiteral("The command template is empty in submission view for '%1'")
                .arg(m_viewName),
            SOURCE, __LINE__);
        return;
    }
    const QString text = m_ui->commandLineText->toPlainText();
    // Has to precede the parsing, which already records changes of its own in this flag.
    m_parseChanged = false;
    const auto matches = parseCommandLine(text, m_allPages);
    for (auto it = matches.cbegin(); it != matches.cend(); ++it) {
        const QStringList& tokens = it.key();
        // Accepts a match only if its first word is the argument's own flag or name.
        if (tokens.isEmpty() || tokens.first() != it.value()->flagOrName())
            continue;
        // The words after the flag form the value: "-r", "1", "10" gives "1 10".
        QString value = QStringList(tokens.mid(1)).join(QLatin1Char(' '));
        // A word whose quote is still open is being typed: its field waits for the close.
        if (it.value()->shellQuote() && !plugin::shell::wordText(value, &value))
            continue;
        // The compound assignment calls setValueFromText() in every round. A short-circuiting "or"
        // would stop assigning values after the first change.
        m_parseChanged |= it.value()->setValueFromText(value, true);
    }
    // A changed value shows the rebuilt line; text that changed nothing stays as typed.
    if (m_parseChanged)
        updateCommandLine();
    checkHaveRequiredArgumentsSet();
}

// More than a lookup, in spite of being const: an argument that has a flag but is not found in the
// text is emptied here, and one named "Command" takes the whole text as its value. Both kinds of
// change are noted in m_parseChanged; the matches returned are left for the caller to assign.
QMap<QStringList, std::shared_ptr<plugin::Argument>>
SubmissionView::parseCommandLine(const QString& text, const plugin::PagedArgumentMap& pages) const
{
    QMap<QStringList, std::shared_ptr<plugin::Argument>> matches;
    for (const std::shared_ptr<plugin::Argument>& argument : plugin::flattenArguments(pages)) {
        check(argument != nullptr, __LINE__, QStringLiteral("Invalid argument"));
        const QStringList tokens = argument->commandLineTokens(text);
        if (tokens.isEmpty()) {
            if (argument->hasArg())
                m_parseChanged |= argument->setValueFromText(QString(), false);
            if (argument->name() == QLatin1String("Command"))
                m_parseChanged |= argument->setValueFromText(text, true);
            continue;
        }
        // Keyed by the words, so two arguments that claim exactly the same words leave just the
        // later one in the map.
        matches.insert(tokens, argument);
    }
    return matches;
}

// Prepares the form at each showing: defaults are restored if wanted, then the plugin's validation
// runs, and after that its pre-dialog hooks. A failed validation or a plugin error is reported,
// but the form stays open.
void SubmissionView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A loaded job has already put its values into the arguments, and a reset would wipe them out.
    if (!rememberLastJob() && m_plugin && !m_plugin->hasLoadedJob())
        reset();
    try {
        if (runPreShowValidate()) {
            runPreDialog();
            updateCommandLine();
            // From here on the page area cannot shrink below the size it had at this showing.
            m_ui->parametersStack->setMinimumSize(m_ui->parametersStack->size());
        } else {
            util::warning(parentWidget(), QStringLiteral("Pre show validation failed"),
                          QStringLiteral("The pre_show_validate() defined in plugin '%1' failed.")
                              .arg(m_viewName));
        }
    } catch (const plugin::integration::SubmissionViewError& error) {
        showPluginError(error);
    }
    checkHaveRequiredArgumentsSet();
}

void SubmissionView::hideEvent(QHideEvent* event)
{
    // A modify form's plugin is a copy that goes with it and keeps the job it was given.
    if (m_plugin && !m_modifyMode)
        m_plugin->clearLoadedJob();
    QDialog::hideEvent(event);
}

// Calls the named hook with a wrapper around the form's arguments and the job. A hook that is not
// defined gives an empty result, which a caller cannot tell from a hook that returned nothing;
// callers that care look in m_callbacks first. `settable` is passed on to the wrapper, and
// `strict` turns a Python error into an exception.
python::CallResult SubmissionView::callHook(const QString& name, bool settable, const QVariant& job,
                                            bool strict)
{
    const python::Object hook = m_callbacks.value(name);
    if (hook.isNull())
        return {};
    // Parented to the form: a script that keeps it finds it gone with the form.
    auto* wrapper = new plugin::integration::SubmissionViewWrapper(m_allPages, m_module, settable);
    wrapper->setParent(this);
    python::CallResult result = python::call(hook, {QVariant::fromValue(wrapper), job});
    if (!result.ok) {
        // Runs for non-strict hooks too, so their callers also need a handler for the plugin
        // error.
        plugin::integration::raisePendingPluginError();
        // Before the submission a failing hook stops it: the job it left is not trusted.
        if (strict)
            throw plugin::integration::SubmissionViewError::pending(
                QStringLiteral("The %1 hook of plugin '%2' raised a Python error; see the Python "
                               "output.")
                    .arg(name, m_viewName));
    }
    return result;
}

void SubmissionView::runPostDialog()
{
    // Only a hook that exists gets the job: converting a long one costs.
    if (m_callbacks.value(QStringLiteral("postDialog")).isNull())
        return;
    // The result is not used: unlike runPreSubmit(), this hook cannot replace the job by returning
    // another.
    callHook(QStringLiteral("postDialog"), false, m_module.variable(QStringLiteral("job")), true);
}

// Passes the module's job to the hook and stores what comes back in its place. The hook must
// therefore return the dictionary even if it changed nothing.
void SubmissionView::runPreSubmit()
{
    if (m_callbacks.value(QStringLiteral("preSubmit")).isNull())
        return;
    // A long job takes a while to convert each way: the window answers between the steps.
    QVariant job = m_module.variable(QStringLiteral("job"));
    util::LongOperation::answer();
    python::CallResult result = callHook(QStringLiteral("preSubmit"), false, job, true);
    util::LongOperation::release(job);
    util::LongOperation::answer();
    // Covers a hook that ends without a return statement: its result is no map, and storing it
    // would overwrite the job.
    if (result.value.type() != QVariant::Map) {
        const QString message =
            QStringLiteral("Plugin error: on_pre_submit function must return a valid job dict");
        logging::LogManager::log(LOG_LEVEL_WARNING, message, SOURCE, __LINE__);
        // Not a refused change: nothing is left pending for a later hook.
        throw plugin::integration::SubmissionViewError::pending(message);
    }
    m_module.setVariable(QStringLiteral("job"), result.value);
    util::LongOperation::release(result.value);
}

// Not strict, as the job has already been sent and an ordinary Python error in the hook can no
// longer stop it.
void SubmissionView::runPostSubmit()
{
    if (m_callbacks.value(QStringLiteral("postSubmit")).isNull())
        return;
    callHook(QStringLiteral("postSubmit"), false, m_module.variable(QStringLiteral("job")));
}

void SubmissionView::showPluginError(const std::exception& error)
{
    util::warning(parentWidget(), PLUGIN_ERROR_TITLE,
                  QStringLiteral("Submission failed, error in plugin:\n\n%1")
                      .arg(QString::fromUtf8(error.what())));
}

// A plugin without this hook passes. With one, the result is read as a boolean, so a hook that
// returns nothing counts as a failed validation.
bool SubmissionView::runPreShowValidate()
{
    if (m_callbacks.value(QStringLiteral("preShowValidate")).isNull())
        return true;
    return callHook(QStringLiteral("preShowValidate"), true,
                    m_plugin ? m_plugin->loadedJob() : QVariantMap(), true)
        .value.toBool();
}

void SubmissionView::runPreDialog()
{
    // The plugin-wide hook goes first, so the arguments' own callbacks below start from the values
    // it has set.
    callHook(QStringLiteral("preDialog"), true, m_plugin ? m_plugin->loadedJob() : QVariantMap(),
             true);
    QStringList pageNames = m_allPages.pages.keys();
    for (const QString& pageName : qAsConst(pageNames)) {
        const plugin::ArgumentPage page = m_allPages.page(pageName);
        for (const std::shared_ptr<plugin::Argument>& argument : page.arguments)
            argument->runCallback(QStringLiteral("PreDialog"));
    }
}

// Guards a single attempt from press to close. Events are handled while the job is built and sent,
// so the form may be pressed again, or even destroyed, before this method ends; the flag covers
// the first case and the guarded pointer the second.
void SubmissionView::submit(bool)
{
    if (!m_plugin || m_submitting)
        return;
    // The window answers while the job is built and sent: a second press must start nothing.
    m_submitting = true;
    m_ui->submitButton->setEnabled(false);
    const QPointer<SubmissionView> self(this);
    // Whatever way the attempt ends, the form takes submissions again.
    const auto reopen = qScopeGuard([self] {
        if (!self)
            return;
        self->m_submitting = false;
        self->checkHaveRequiredArgumentsSet();
    });
    bool closeForm = false;
    {
        // Lives in its own block, so the progress display is gone before the form closes.
        util::LongOperation operation(this, m_modifyMode ? QStringLiteral("Modifying the job...")
                                                         : QStringLiteral("Building the job..."));
        // Existing jobs are changed by the plugin directly: no script is built, no submission hook
        // runs, and the form closes afterwards in any case.
        if (m_modifyMode) {
            m_plugin->modifyJobs();
            closeForm = true;
        } else {
            closeForm = runSubmission(operation);
        }
    }
    if (self && closeForm)
        close();
}

// Runs the steps in their required order: script, post-dialog hook, pre-submit hook, sending,
// post-submit hook. The result tells submit() whether to close the form, and each failing step
// ends the sequence.
bool SubmissionView::runSubmission(util::LongOperation& operation)
{
    if (!m_plugin->buildJobScript(submissionCommandText()))
        return false;
    // Every failure leaves the form open with the user's values, and nothing submitted.
    try {
        util::LongOperation::answer();
        runPostDialog();
        util::LongOperation::answer();
        runPreSubmit();
    } catch (const plugin::integration::SubmissionViewError& error) {
        showPluginError(error);
        return false;
    }
    operation.setText(QStringLiteral("Sending the job to the supervisor..."));
    util::LongOperation::answer();
    // The plugin is tested again because events were handled since the start and it may have gone
    // meanwhile.
    if (!m_plugin || !m_plugin->submitJob())
        return false;
    try {
        // submitJob() has succeeded by now, so an error in this hook keeps the form open although
        // the job is already sent.
        util::LongOperation::answer();
        runPostSubmit();
    } catch (const plugin::integration::SubmissionViewError& error) {
        showPluginError(error);
        return false;
    }
    return true;
}

void SubmissionView::cancel(bool)
{
    close();
}

void SubmissionView::releaseSearchWidgets()
{
    for (const std::shared_ptr<plugin::Argument>& argument : qAsConst(m_searchIndex))
        argument->releaseSearchWidget();
}

// Rebuilds the result page at each change of the text. An empty text removes the "Search results"
// entry and releases the search editors; any other text puts the entry on top, once, and lists the
// matching arguments in the order the form shows them.
void SubmissionView::updateParameterSearch(const QString& text)
{
    QListWidget* sections = m_ui->sectionList;
    if (text.isEmpty()) {
        // takeItem() passes ownership to the caller, so the entry has to be deleted here.
        if (sections->count() > 0 && sections->item(0)->text() == SEARCH_RESULTS)
            delete sections->takeItem(0);
        releaseSearchWidgets();
        return;
    }
    if (sections->count() == 0 || sections->item(0)->text() != SEARCH_RESULTS)
        sections->insertItem(0, SEARCH_RESULTS);
    sections->setCurrentRow(0);
    // The arguments let go of their search editors before the old grid's widgets are deleted
    // below.
    releaseSearchWidgets();

    // The grid is replaced and not just emptied, because a QGridLayout keeps its row count after
    // its items are gone and new rows would start ever further down.
    QGridLayout* old = m_ui->searchResultsLayout;
    while (QLayoutItem* item = old->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    delete old;
    auto* grid = new QGridLayout;
    m_ui->searchResultsLayout = grid;
    m_ui->verticalLayout->addLayout(grid);
    check(grid->count() == 0, __LINE__, QStringLiteral("The search results grid is empty"));

    for (const QString& key : qAsConst(m_searchKeys)) {
        const std::shared_ptr<plugin::Argument> argument = m_searchIndex.value(key);
        argument->releaseSearchWidget();
        // Compares with the whole key, ignoring case: "out" finds an argument with that text in
        // its caption and also each visible argument of a page called "Output".
        if (!key.contains(text, Qt::CaseInsensitive))
            continue;
        // Asks for an editor to show in the results and does not move widget(), so the row on the
        // argument's own page stays complete.
        QWidget* widget = argument->createWidget();
        if (!widget) {
            const QString message =
                QStringLiteral("No search widget for argument '%1'").arg(argument->name());
            logging::LogManager::log(LOG_LEVEL_WARNING, message, SOURCE, __LINE__);
            qDebug("%s", qPrintable(message));
            continue;
        }
        widget->setToolTip(argument->defaultOrigin());
        const int row = grid->rowCount();
        auto* label = new QLabel(argument->name(), this);
        label->setTextFormat(Qt::PlainText);
        grid->addWidget(label, row, 0);
        grid->addWidget(widget, row, 1);
        argument->setSearchWidget(widget);
    }
    grid->addItem(new QSpacerItem(1, 1, QSizePolicy::Maximum, QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, 1);
    grid->setSpacing(6);
}

// Offers saving the current values as defaults and resetting the page. The choice of level and of
// mandated or overridable appears for administrators with more than one preference level;
// otherwise the two save entries write overridable user defaults.
void SubmissionView::showContextMenu(const QPoint& position)
{
    QMenu menu(tr("Context menu"), this);
    QStringList levels;
    if (config::InternalConfigManager::useCentralizedPreferences())
        levels = preference::PreferenceManager::levels().keys();
    const QString current =
        m_ui->sectionList->currentItem() ? m_ui->sectionList->currentItem()->text() : QString();
    // Holds the page name as it was when the menu opened. Entries that are no argument page, such
    // as the search results, save nothing.
    const auto savePage = [this, current](const QString& level, bool mandated) {
        if (!m_allPages.hasPage(current))
            return;
        const util::WaitCursorGuard wait;
        const plugin::ArgumentPage page = m_allPages.page(current);
        for (const QString& name : page.order) {
            if (const auto argument = page.arguments.value(name))
                argument->saveFormDefault(level, mandated);
        }
    };
    const auto saveAll = [this](const QString& level, bool mandated) {
        const util::WaitCursorGuard wait;
        for (const std::shared_ptr<plugin::Argument>& argument : m_allPages.arguments())
            argument->saveFormDefault(level, mandated);
    };
    if (isAdministrator() && levels.size() > 1) {
        QMenu* pageMenu = menu.addMenu(tr("Save page defaults"));
        QMenu* allMenu = menu.addMenu(tr("Save all defaults"));
        for (const QString& level : qAsConst(levels)) {
            // Levels whose name starts with "Factory" are not offered as a target for saving.
            if (level.startsWith(QLatin1String("Factory")))
                continue;
            QMenu* pageLevel = pageMenu->addMenu(level);
            QMenu* allLevel = allMenu->addMenu(level);
            for (const bool mandated : {false, true}) {
                const QString text = mandated ? tr("Mandated") : tr("Overridable");
                // Captured by value: the loop variables are gone by the time an entry is chosen in
                // exec() below.
                pageLevel->addAction(text, this, [=] { savePage(level, mandated); });
                allLevel->addAction(text, this, [=] { saveAll(level, mandated); });
            }
        }
    } else {
        menu.addAction(tr("Save page defaults"), this,
                       [=] { savePage(LEVEL_USER_DEFAULTS, false); });
        menu.addAction(tr("Save all defaults"), this, [=] { saveAll(LEVEL_USER_DEFAULTS, false); });
    }
    menu.addSeparator();
    QAction* resetAction = menu.addAction(tr("Reset page"), this, &SubmissionView::resetPage);
    // Greyed out for the divider and the search results, matching the test in resetPage().
    resetAction->setEnabled(m_allPages.hasPage(current));
    menu.exec(mapToGlobal(position));
}

} // namespace ui
