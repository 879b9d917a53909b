/*
 * Answers questions about the running interface, so a program outside can find widgets, read them
 * and learn where on screen to click. TestProbe listens on a local socket named by the environment
 * and reads one JSON object per line. Its answer() picks a helper by the "q" key and one compact
 * JSON line goes back. The helpers look widgets up afresh for each query through matching(),
 * mainWindow() or Qt's active windows, and mostly build on describe() and screenRect(), so no
 * widget pointer outlives a query. Everything runs in the event loop of the thread that owns the
 * widgets: a query waits while that loop is blocked, but is still served inside a modal dialog's
 * nested loop.
 */
#include "testhooks/TestProbe.h"

#include "model/FrameThumbnailDelegate.h"
#include "plugin/Argument.h"
#include "ui/SubmissionView.h"
#include "ui/VornUIMainWindow.h"
#include "ui/widget/BookmarkText.h"
#include "ui/widget/LogViewerPane.h"
#include "ui/widget/PreviewWidget.h"
#include "ui/widget/Previewer.h"
#include "ui/widget/PropertiesWidget.h"
#include "ui/widget/RemovableComboBox.h"
#include "ui/widget/ThumbnailViewer.h"
#include "util/ViewerPath.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsTextItem>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextEdit>
#include <QTreeView>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

// Counts the rows of every level below parent, groups as well as the rows in them: two groups
// holding 3 and 1 rows give 2 + 3 + 1 = 6. writeTestReport() uses it too, so a change here alters
// the numbers in the test report as well as the "total" of a tree answer.
int countRows(const QAbstractItemModel* model, const QModelIndex& parent)
{
    int count = model->rowCount(parent);
    // Children are looked up under column 0, where Qt models hang them by convention. A leaf
    // reports no rows, which ends the recursion.
    for (int row = 0; row < model->rowCount(parent); ++row)
        count += countRows(model, model->index(row, 0, parent));
    return count;
}

namespace {

// Limit on what may stay buffered without a line end. serve() checks it after taking out the
// complete lines, so many short queries sent at once don't count against it.
constexpr int kMaxLineBytes = 64 * 1024;
// Bounds the rows written into an answer, not the rows searched or counted: findRow(), countRows()
// and countItems() go through the whole model.
constexpr int kMaxListedRows = 200;
constexpr int kLogLinesShown = 40;

// The rect is in the widget's own coordinates, so callers with a rect from an item view must pass
// its viewport, not the view. The result is in device pixels.
QJsonObject screenRect(const QWidget* widget, const QRect& rect)
{
    // Qt's coordinates are device independent, so position and size are both scaled. At a ratio of
    // 1.5, a global x of 101 becomes 151.5 and is rounded to 152.
    const qreal scale = widget->devicePixelRatioF();
    const QPoint topLeft = widget->mapToGlobal(rect.topLeft());
    return {{QStringLiteral("x"), int(std::lround(topLeft.x() * scale))},
            {QStringLiteral("y"), int(std::lround(topLeft.y() * scale))},
            {QStringLiteral("w"), int(std::lround(rect.width() * scale))},
            {QStringLiteral("h"), int(std::lround(rect.height() * scale))}};
}

// On a key both objects hold, the second one wins. formFieldAnswer() relies on this: its "value"
// text replaces the number describe() gives for a spin box. The first object is taken by value, so
// the caller's own stays as it was.
QJsonObject merged(QJsonObject into, const QJsonObject& from)
{
    for (auto it = from.begin(); it != from.end(); ++it)
        into.insert(it.key(), it.value());
    return into;
}

// isVisible() stays true for a widget that is scrolled away or clipped by its ancestors. The empty
// visible region is what rules those out.
bool isShown(const QWidget* widget)
{
    return widget->isVisible() && !widget->visibleRegion().isEmpty();
}

// Reads the top level of the model, without descending into children.
QString rowsText(const QAbstractItemModel* model)
{
    QStringList lines;
    // The null check sits in the loop condition, so a view without a model yields an empty text.
    for (int row = 0; model && row < model->rowCount() && row < kMaxListedRows; ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells.append(model->index(row, column).data().toString());
        lines.append(cells.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n'));
}

// The first type that fits decides. A widget of none of these types gives an empty string, which
// the asker can't tell from a field that is empty.
QString shownText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    if (const auto* combo = qobject_cast<const ui::widget::RemovableComboBox*>(widget))
        return combo->currentText();
    // QPlainTextEdit and QTextEdit share no text-editing base class, so each needs its own cast.
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return plain->toPlainText();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return rich->toPlainText();
    // A spin box's text includes its prefix and suffix. The bare number is the "value" that
    // describe() adds.
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return spin->text();
    // Sends the first rows of the log's text view, as a whole log could make a huge answer.
    // describe() reports the line count separately, so the asker can see that the text was cut.
    if (const auto* log = qobject_cast<const ui::widget::BookmarkText*>(widget)) {
        QStringList lines;
        const ui::widget::LogViewerPane* pane = log->textView();
        for (int row = 0; pane && row < pane->rowCount() && row < kLogLinesShown; ++row)
            lines.append(pane->rowText(row));
        return lines.join(QLatin1Char('\n'));
    }
    if (const auto* dock = qobject_cast<const QDockWidget*>(widget))
        return dock->windowTitle();
    // Key and value rows: one line each, cells apart by a tab.
    if (qobject_cast<const ui::widget::PropertiesWidget*>(widget)) {
        // The rows come from the first item view inside the widget. Without one, control falls
        // through to the empty string below.
        if (const auto* view = widget->findChild<QAbstractItemView*>())
            return rowsText(view->model());
    }
    return QString();
}

// Takes null on purpose: callers pass the first match or nothing, and a missing widget becomes an
// answer with "found" false instead of a special case in each of them.
QJsonObject describe(const QWidget* widget)
{
    if (!widget)
        return {{QStringLiteral("found"), false}};
    QJsonObject description{{QStringLiteral("found"), true},
                            {QStringLiteral("class"), widget->metaObject()->className()},
                            {QStringLiteral("name"), widget->objectName()},
                            {QStringLiteral("visible"), isShown(widget)},
                            {QStringLiteral("enabled"), widget->isEnabled()},
                            {QStringLiteral("focus"), widget->hasFocus()},
                            {QStringLiteral("text"), shownText(widget)},
                            {QStringLiteral("toolTip"), widget->toolTip()}};
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        description.insert(QStringLiteral("checked"), button->isChecked());
    if (const auto* spin = qobject_cast<const QSpinBox*>(widget))
        description.insert(QStringLiteral("value"), spin->value());
    if (const auto* dock = qobject_cast<const QDockWidget*>(widget))
        description.insert(QStringLiteral("floating"), dock->isFloating());
    if (const auto* log = qobject_cast<const ui::widget::BookmarkText*>(widget))
        description.insert(QStringLiteral("lines"), log->lineCount());
    // Counts the rows directly under the view's root index, so for a grouped tree this is the
    // number of outermost groups.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget))
        description.insert(QStringLiteral("rows"),
                           view->model() ? view->model()->rowCount(view->rootIndex()) : 0);
    // The rectangle is the whole widget, including any part that is clipped, so "visible" has to
    // be read before clicking at its centre.
    return merged(description, screenRect(widget, widget->rect()));
}

// Hidden windows and widgets are in the list too. Leaving them out or ranking them is up to the
// callers.
QList<QWidget*> allWidgets()
{
    QList<QWidget*> widgets;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        widgets.append(top);
        widgets.append(top->findChildren<QWidget*>());
    }
    return widgets;
}

// Found by type, not by name. Until the window exists this is null, and the window and frame image
// queries then answer "found" false, so a test can ask again.
QMainWindow* mainWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<ui::VornUIMainWindow*>(top))
            return window;
    }
    return nullptr;
}

// Compares with the class names in Qt's meta-object chain. A base class therefore matches its
// subclasses, and a class in a namespace has to be given in full, as in "ui::SubmissionView".
bool inherits(const QWidget* widget, const QString& className)
{
    return className.isEmpty() || widget->inherits(qPrintable(className));
}

// Widgets of that object name (any, when empty) and class, under the widget named "in" when
// given; shown ones first, since hidden twins of a name are common.
QList<QWidget*> matching(const QString& name, const QString& className, const QString& in)
{
    // With "in" given, the scope is what lies below the widgets of that name, without those
    // widgets themselves.
    QList<QWidget*> scope;
    if (in.isEmpty()) {
        scope = allWidgets();
    } else {
        for (QWidget* ancestor : allWidgets()) {
            if (ancestor->objectName() == in)
                scope.append(ancestor->findChildren<QWidget*>());
        }
    }
    QList<QWidget*> found;
    for (QWidget* widget : scope) {
        if ((name.isEmpty() || widget->objectName() == name) && inherits(widget, className))
            found.append(widget);
    }
    // The sort has to be stable: callers take the first match, and among widgets equally shown the
    // order of the widget tree must decide, so that the same query finds the same widget again.
    std::stable_sort(found.begin(), found.end(),
                     [](QWidget* a, QWidget* b) { return isShown(a) && !isShown(b); });
    return found;
}

// The first tree view below the named widget, a shown one if there is any. A hidden view is still
// returned when it is the only match, so callers check isShown() themselves.
QTreeView* listView(const QString& in)
{
    const QList<QWidget*> views = matching(QString(), QStringLiteral("QTreeView"), in);
    return views.isEmpty() ? nullptr : qobject_cast<QTreeView*>(views.first());
}

// The title has to equal the header's text exactly, so a translated or renamed column is not found
// and gives -1.
int columnOf(const QAbstractItemModel* model, const QString& title)
{
    for (int column = 0; column < model->columnCount(); ++column) {
        if (model->headerData(column, Qt::Horizontal).toString() == title)
            return column;
    }
    return -1;
}

// Searches depth first and compares a row before its children, so a group row whose cell has the
// text wins over an item inside that group. Folded rows are found as well, since this walks the
// model and not the view.
QModelIndex findRow(const QAbstractItemModel* model, const QModelIndex& parent, int column,
                    const QString& text)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex cell = model->index(row, column, parent);
        if (cell.data().toString() == text)
            return cell;
        // The cell above may be in any column, while children belong to column 0, so the descent
        // needs an index of its own.
        const QModelIndex first = model->index(row, 0, parent);
        const QModelIndex below = findRow(model, first, column, text);
        if (below.isValid())
            return below;
    }
    return {};
}

// A missing list or column carries an "error"; a row that isn't there has just "found" false. The
// asker can so tell a wrong query from a row that has yet to arrive.
QJsonObject rowAnswer(const QJsonObject& query)
{
    QTreeView* view = listView(query.value(QStringLiteral("in")).toString());
    if (!view || !view->model())
        return {{QStringLiteral("found"), false}, {QStringLiteral("error"), "no list"}};
    const QAbstractItemModel* model = view->model();
    const int column = columnOf(model, query.value(QStringLiteral("column")).toString());
    if (column < 0)
        return {{QStringLiteral("found"), false}, {QStringLiteral("error"), "no column"}};
    const QModelIndex cell =
        findRow(model, QModelIndex(), column, query.value(QStringLiteral("text")).toString());
    if (!cell.isValid())
        return {{QStringLiteral("found"), false}};
    // Cells are keyed by column title, so of two columns with the same title the later one
    // remains.
    QJsonObject cells;
    for (int other = 0; other < model->columnCount(); ++other)
        cells.insert(model->headerData(other, Qt::Horizontal).toString(),
                     cell.sibling(cell.row(), other).data().toString());
    // A row in a folded group has an invalid rectangle. Otherwise the centre decides: in a
    // viewport 100 high, a row 24 high at y 80 has its centre at 91 and counts as visible, while
    // one at y 90 has it at 101 and does not.
    const QRect rect = view->visualRect(cell);
    const bool shown = rect.isValid() && view->viewport()->rect().contains(rect.center());
    QJsonObject answer{{QStringLiteral("found"), true},
                       {QStringLiteral("cells"), cells},
                       {QStringLiteral("visible"), shown && isShown(view)},
                       {QStringLiteral("selected"),
                        view->selectionModel() && view->selectionModel()->isSelected(cell)},
                       {QStringLiteral("depth"), [&cell] {
                            // Counts the ancestors: 0 for a top-level row, 2 for an item below two
                            // levels of groups.
                            int depth = 0;
                            for (QModelIndex up = cell.parent(); up.isValid(); up = up.parent())
                                ++depth;
                            return depth;
                        }()}};
    // A row inside a folded group is reached by unfolding the outermost folded group first.
    QModelIndex folded;
    // Walks from the inner group outwards and overwrites as it goes, so the last folded group
    // found is the outermost. With B inside A and both folded, A is reported; once A is unfolded,
    // the next query reports B.
    for (QModelIndex up = cell.parent(); up.isValid(); up = up.parent()) {
        if (!view->isExpanded(up))
            folded = up;
    }
    if (folded.isValid()) {
        // Column 0 is where a tree view draws its branches, so the text and the rectangle are
        // taken from there whatever column was searched.
        const QModelIndex first = folded.sibling(folded.row(), 0);
        answer.insert(QStringLiteral("folded"),
                      merged({{QStringLiteral("text"), first.data().toString()}},
                             screenRect(view->viewport(), view->visualRect(first))));
    }
    return merged(answer, screenRect(view->viewport(), rect));
}

// The counter is shared by all levels of the recursion, so the limit holds for the answer as a
// whole and not for each group.
QJsonArray treeRows(const QAbstractItemModel* model, const QModelIndex& parent, int depth,
                    int* listed)
{
    QJsonArray rows;
    // A row is counted after its children, so the groups being descended into come on top of the
    // limit. At depth 2, one group of 300 rows lists 200 children and then itself, 201 entries in
    // all.
    for (int row = 0; row < model->rowCount(parent) && *listed < kMaxListedRows; ++row, ++*listed) {
        const QModelIndex first = model->index(row, 0, parent);
        // "children" is the model's full count, so it shows when the rows listed below stop short
        // of it.
        QJsonObject entry{{QStringLiteral("text"), first.data().toString()},
                          {QStringLiteral("children"), model->rowCount(first)}};
        if (depth > 1 && model->rowCount(first) > 0)
            entry.insert(QStringLiteral("rows"), treeRows(model, first, depth - 1, listed));
        rows.append(entry);
    }
    return rows;
}

// Item rows sit below one group row per grouping level; a group can be left empty by a filter.
int countItems(const QAbstractItemModel* model, const QModelIndex& parent, int levels)
{
    // No grouping level is left, so the rows at this point are the items themselves. With one
    // level and groups of 3 and 0 rows the result is 3, where countRows() gives 5.
    if (levels == 0)
        return model->rowCount(parent);
    int count = 0;
    for (int row = 0; row < model->rowCount(parent); ++row)
        count += countItems(model, model->index(row, 0, parent), levels - 1);
    return count;
}

QJsonObject treeAnswer(const QJsonObject& query)
{
    const QString in = query.value(QStringLiteral("in")).toString();
    QTreeView* view = listView(in);
    if (!view || !view->model())
        return {{QStringLiteral("found"), false}};
    const QAbstractItemModel* model = view->model();
    QJsonArray columns;
    for (int column = 0; column < model->columnCount(); ++column)
        columns.append(model->headerData(column, Qt::Horizontal).toString());
    // One chooser stands for one grouping level, and their number later tells countItems() how
    // deep the items lie. The query should name the list's container in "in": without it, the
    // choosers of other lists count as levels too.
    QJsonArray levels;
    for (QWidget* chooser :
         matching(QString(), QStringLiteral("ui::widget::RemovableComboBox"), in))
        levels.append(shownText(chooser));
    QJsonArray selected;
    if (view->selectionModel()) {
        // selectedRows() gives the column 0 index of rows that are selected across all their
        // columns, so a selection of single cells doesn't appear here.
        for (const QModelIndex& index : view->selectionModel()->selectedRows())
            selected.append(index.data().toString());
    }
    int listed = 0;
    // With one level and two groups holding 3 and 1 rows, "top" is 2, "total" 6 and "items" 4. A
    // "depth" that is missing, zero or negative is taken as 1, which lists the top level alone.
    return {{QStringLiteral("found"), true},
            {QStringLiteral("columns"), columns},
            {QStringLiteral("levels"), levels},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("top"), model->rowCount()},
            {QStringLiteral("total"), countRows(model, QModelIndex())},
            {QStringLiteral("items"), countItems(model, QModelIndex(), levels.size())},
            {QStringLiteral("rows"),
             treeRows(model, QModelIndex(), qMax(1, query.value(QStringLiteral("depth")).toInt(1)),
                      &listed)}};
}

// Searches the tab bars of the whole program and takes the first shown one with such a tab. "in"
// is not read here.
QJsonObject tabAnswer(const QJsonObject& query)
{
    const QString text = query.value(QStringLiteral("text")).toString();
    for (QWidget* widget : matching(QString(), QStringLiteral("QTabBar"), QString())) {
        auto* bar = qobject_cast<QTabBar*>(widget);
        for (int tab = 0; bar && tab < bar->count(); ++tab) {
            // The tab's text may hold an "&" that marks its shortcut key, so it is removed before
            // comparing and the asker gives the title as a person reads it. tabText() returns a
            // copy, so the tab itself doesn't change.
            if (bar->tabText(tab).remove(QLatin1Char('&')).trimmed() != text || !isShown(bar))
                continue;
            return merged({{QStringLiteral("found"), true},
                           {QStringLiteral("current"), bar->currentIndex() == tab}},
                          screenRect(bar, bar->tabRect(tab)));
        }
    }
    return {{QStringLiteral("found"), false}};
}

// Unlike tab titles, the texts keep their "&" marks. Separators are listed too, flagged as such,
// while hidden actions are left out.
QJsonArray menuEntries(const QMenu* menu)
{
    QJsonArray entries;
    for (QAction* action : menu->actions()) {
        if (!action->isVisible())
            continue;
        QJsonObject entry{{QStringLiteral("text"), action->text()},
                          {QStringLiteral("enabled"), action->isEnabled()},
                          {QStringLiteral("separator"), action->isSeparator()},
                          {QStringLiteral("submenu"), action->menu() != nullptr},
                          {QStringLiteral("checked"), action->isChecked()}};
        entries.append(merged(entry, screenRect(menu, menu->actionGeometry(action))));
    }
    return entries;
}

QJsonObject popupAnswer()
{
    // Qt returns the popup opened last, so with a submenu open the answer describes the submenu
    // and not the menu it came from.
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup)
        return {{QStringLiteral("found"), false}};
    QJsonObject answer = describe(popup);
    if (auto* menu = qobject_cast<QMenu*>(popup)) {
        answer.insert(QStringLiteral("entries"), menuEntries(menu));
        return answer;
    }
    // A combo box's list.
    if (auto* view = popup->findChild<QAbstractItemView*>()) {
        QJsonArray entries;
        // The popup of a QComboBox is a child of the combo box, which knows the model column it
        // displays. For a popup with another parent, column 0 is read.
        const auto* combo = qobject_cast<QComboBox*>(popup->parentWidget());
        const int column = combo ? combo->modelColumn() : 0;
        for (int row = 0; view->model() && row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, column);
            entries.append(
                merged({{QStringLiteral("text"), index.data().toString()},
                        {QStringLiteral("enabled"), bool(index.flags() & Qt::ItemIsEnabled)}},
                       screenRect(view->viewport(), view->visualRect(index))));
        }
        answer.insert(QStringLiteral("entries"), entries);
    }
    return answer;
}

// Describes the modal window on top, with the labels and controls a test needs to recognise it and
// to press its buttons.
QJsonObject modalAnswer()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return {{QStringLiteral("found"), false}};
    QJsonObject answer = describe(modal);
    answer.insert(QStringLiteral("title"), modal->windowTitle());
    // shownText() has no case for message boxes, so their text is filled in here over the empty
    // one from describe().
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        answer.insert(QStringLiteral("text"), box->text());
        answer.insert(QStringLiteral("informativeText"), box->informativeText());
    }
    QJsonArray labels;
    for (QLabel* label : modal->findChildren<QLabel*>()) {
        if (isShown(label) && !label->text().isEmpty())
            labels.append(label->text());
    }
    answer.insert(QStringLiteral("labels"), labels);
    QJsonArray controls;
    // The search goes through all depths, so the line edit inside a spin box or an editable combo
    // box is listed as a control of its own beside the box.
    for (QWidget* child : modal->findChildren<QWidget*>()) {
        if (isShown(child) &&
            (qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child) ||
             qobject_cast<QAbstractSpinBox*>(child) || qobject_cast<QComboBox*>(child)))
            controls.append(describe(child));
    }
    answer.insert(QStringLiteral("controls"), controls);
    return answer;
}

QJsonObject windowAnswer()
{
    QMainWindow* window = mainWindow();
    if (!window)
        return {{QStringLiteral("found"), false}};
    QJsonObject answer = describe(window);
    answer.insert(QStringLiteral("title"), window->windowTitle());
    answer.insert(QStringLiteral("active"), window->isActiveWindow());
    // mainWindow() returns the Qt base type, so the cast back is needed to reach the banner.
    if (auto* vorn = qobject_cast<ui::VornUIMainWindow*>(window))
        answer.insert(QStringLiteral("banner"), vorn->bannerText());
    QJsonArray docks;
    // Closed docks are listed too, with "visible" false, and so are floating ones, which remain
    // children of the window. A dock without an object name is skipped, as later queries could not
    // name it.
    for (QDockWidget* dock : window->findChildren<QDockWidget*>()) {
        if (!dock->objectName().isEmpty())
            docks.append(describe(dock));
    }
    answer.insert(QStringLiteral("docks"), docks);
    QJsonArray menus;
    if (QMenuBar* bar = window->menuBar()) {
        for (QAction* action : bar->actions()) {
            if (action->isVisible())
                menus.append(merged({{QStringLiteral("text"), action->text()}},
                                    screenRect(bar, bar->actionGeometry(action))));
        }
    }
    answer.insert(QStringLiteral("menus"), menus);
    return answer;
}

// Where the window shows frame images: the frame list's thumbnails where its delegate paints
// them, the thumbnail wall's folders with their pictures, and the preview panel with the
// picture's place on screen.
QJsonArray frameListThumbnails(QMainWindow* window)
{
    QJsonArray rows;
    auto* tree = window->findChild<QTreeView*>(QStringLiteral("framesTree"));
    // The thumbnails belong to the delegate of column 0. If the tree, its model or a delegate of
    // this type is missing, the list stays empty.
    const auto* delegate =
        tree ? qobject_cast<const model::FrameThumbnailDelegate*>(tree->itemDelegateForColumn(0))
             : nullptr;
    if (!delegate || !tree->model())
        return rows;
    for (int row = 0; row < tree->model()->rowCount() && row < kMaxListedRows; ++row) {
        const QModelIndex cell = tree->model()->index(row, 0);
        // The cell's path is remapped first, and the remapped path is both the key for the
        // delegate's thumbnail and the "path" in the answer, which can therefore differ from the
        // text in the list.
        const QString path = util::remapViewerPath(cell.data().toString());
        const QPixmap pixmap = delegate->thumbnail(path);
        const QRect cellRect = tree->visualRect(cell);
        // As the item delegate draws its decoration: at the cell's top left.
        const QRect drawn =
            QStyle::alignedRect(tree->layoutDirection(), Qt::AlignLeft, pixmap.size(), cellRect);
        // The whole picture must lie inside the viewport, which is stricter than the centre test
        // in rowAnswer(). A frame without a thumbnail yet is still listed, with an empty rectangle
        // and "visible" false.
        const bool shown =
            !pixmap.isNull() && isShown(tree) && tree->viewport()->rect().contains(drawn);
        rows.append(merged(
            {{QStringLiteral("path"), path},
             {QStringLiteral("visible"), shown},
             {QStringLiteral("selected"),
              tree->selectionModel() && tree->selectionModel()->isRowSelected(row, QModelIndex())}},
            screenRect(tree->viewport(), drawn)));
    }
    return rows;
}

// Lists the pictures by folder, in the viewer's own order, whether they are loaded or not, so a
// test can watch them arrive.
QJsonArray thumbnailWall(QMainWindow* window)
{
    QJsonArray folders;
    auto* viewer = window->findChild<ui::widget::ThumbnailViewer*>();
    if (!viewer)
        return folders;
    const QRect area = viewer->viewport()->rect();
    for (const QString& folder : viewer->directories()) {
        const QList<QGraphicsPixmapItem*> pictures = viewer->pictures(folder);
        const QList<QGraphicsTextItem*> captions = viewer->captions(folder);
        QJsonArray items;
        // Pictures and captions are two lists matched by position. The size check covers a folder
        // with fewer captions than pictures, and a null picture gives an empty rectangle.
        for (int k = 0; k < pictures.size(); ++k) {
            QGraphicsPixmapItem* picture = pictures.at(k);
            const QRect rect =
                picture ? viewer->mapFromScene(picture->sceneBoundingRect()).boundingRect()
                        : QRect();
            // Until its load is reported, a picture only holds its slot, outside the scene.
            const bool inScene = picture && picture->scene();
            items.append(merged({{QStringLiteral("caption"),
                                  k < captions.size() ? captions.at(k)->toPlainText() : QString()},
                                 {QStringLiteral("loaded"), inScene},
                                 {QStringLiteral("visible"),
                                  picture && isShown(viewer->viewport()) && area.contains(rect)}},
                                screenRect(viewer->viewport(), rect)));
        }
        folders.append(
            QJsonObject{{QStringLiteral("folder"), folder}, {QStringLiteral("pictures"), items}});
    }
    return folders;
}

QJsonObject previewPanel(QMainWindow* window)
{
    auto* panel = window->findChild<ui::widget::PreviewWidget*>();
    if (!panel)
        return {{QStringLiteral("found"), false}};
    const ui::widget::Previewer* previewer = panel->previewer();
    // The picture's corners through the previewer's transform, from clip space to the widget.
    const QMatrix4x4 transform = previewer->transform();
    // Clip space runs from -1 to 1 with y upwards, a widget from 0 to its size with y downwards,
    // hence the flipped y. In a widget of 800 by 600, the clip point (0, 1) lands at (400, 0) and
    // (1, 0) at (800, 300).
    const auto place = [&](float x, float y) {
        const QPointF clip = transform.map(QPointF(x, y));
        return QPointF((clip.x() + 1) / 2 * previewer->width(),
                       (1 - clip.y()) / 2 * previewer->height());
    };
    // The picture is the unit square before the transform, so two opposite corners fix its
    // rectangle. normalized() keeps width and height positive if the transform mirrors it.
    const QRect picture = QRectF(place(0, 1), place(1, 0)).normalized().toRect();
    const auto* combo = panel->findChild<QComboBox*>(QStringLiteral("colorSpaceCombo"));
    const auto* name = panel->findChild<QLabel*>(QStringLiteral("frameName"));
    const auto* cacheAll = panel->findChild<QAbstractButton*>(QStringLiteral("cacheAllButton"));
    // The picture's rectangle goes in as an object of its own. Merged flat, its x, y, w and h
    // would replace those of the panel.
    return merged(merged(describe(panel),
                         {{QStringLiteral("frames"), previewer->frameCount()},
                          {QStringLiteral("current"), previewer->current()},
                          {QStringLiteral("path"), previewer->currentPath()},
                          {QStringLiteral("frameName"), name ? name->text() : QString()},
                          {QStringLiteral("colorSpace"), combo ? combo->currentText() : QString()},
                          {QStringLiteral("playing"), previewer->isPlaying()},
                          {QStringLiteral("caching"), panel->isCaching()},
                          {QStringLiteral("cacheAllText"), cacheAll ? cacheAll->text() : QString()},
                          {QStringLiteral("pictureWidth"), previewer->pictureSize().width()},
                          {QStringLiteral("pictureHeight"), previewer->pictureSize().height()}}),
                  {{QStringLiteral("picture"), screenRect(previewer, picture)}});
}

QJsonObject frameImagesAnswer()
{
    QMainWindow* window = mainWindow();
    if (!window)
        return {{QStringLiteral("found"), false}};
    // The three parts are independent: a missing list or wall gives an empty array and a missing
    // panel "found" false, while the others are still reported.
    return {{QStringLiteral("found"), true},
            {QStringLiteral("frameList"), frameListThumbnails(window)},
            {QStringLiteral("thumbnails"), thumbnailWall(window)},
            {QStringLiteral("preview"), previewPanel(window)}};
}

// A group box by name: its title, whether it is checked, and where its check mark is.
QJsonObject groupBoxAnswer(const QJsonObject& query)
{
    const QList<QWidget*> found =
        matching(query.value(QStringLiteral("name")).toString(), QStringLiteral("QGroupBox"),
                 query.value(QStringLiteral("in")).toString());
    auto* box = found.isEmpty() ? nullptr : qobject_cast<QGroupBox*>(found.first());
    if (!box)
        return {{QStringLiteral("found"), false}};
    // QGroupBox keeps its own initStyleOption() protected, so the option is filled in by hand. The
    // style derives the check mark's place from it, so title, alignment and sub-controls must
    // agree with the real box, or the reported place is off.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    // The rectangle is relative to the box, which is why screenRect() gets the box below. It means
    // something only when "checkable" is true.
    const QRect mark = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                    QStyle::SC_GroupBoxCheckBox, box);
    return merged(describe(box), {{QStringLiteral("title"), box->title()},
                                  {QStringLiteral("checkable"), box->isCheckable()},
                                  {QStringLiteral("checked"), box->isChecked()},
                                  {QStringLiteral("mark"), screenRect(box, mark)}});
}

// The cells of a list or table found by name, row by row: what a person reads in it.
QJsonObject cellsAnswer(const QJsonObject& query)
{
    const QList<QWidget*> found =
        matching(query.value(QStringLiteral("name")).toString(),
                 QStringLiteral("QAbstractItemView"), query.value(QStringLiteral("in")).toString());
    const auto* view = found.isEmpty() ? nullptr : qobject_cast<QAbstractItemView*>(found.first());
    if (!view || !view->model())
        return {{QStringLiteral("found"), false}};
    const QAbstractItemModel* model = view->model();
    QJsonArray rows;
    // Reads below the view's root index, as the view may show just one branch of its model. "rows"
    // from describe() is the full count: a list of 500 rows answers "rows" 500 with 200 rows of
    // cells.
    for (int row = 0; row < model->rowCount(view->rootIndex()) && row < kMaxListedRows; ++row) {
        QJsonArray cells;
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column)
            cells.append(model->index(row, column, view->rootIndex()).data().toString());
        rows.append(cells);
    }
    return merged(describe(view), {{QStringLiteral("cells"), rows}});
}

// A field of the open submission form, by its argument's name or by its caption: where a
// person clicks to type in it, the value its argument holds, and the form's entry of the page it
// stands on (to click to bring the page up).
QJsonObject formFieldAnswer(const QJsonObject& query)
{
    const QString name = query.value(QStringLiteral("name")).toString();
    const QString caption = query.value(QStringLiteral("caption")).toString();
    for (QWidget* widget : matching(QString(), QStringLiteral("ui::SubmissionView"), QString())) {
        // Hidden forms are passed over, so with several forms in the program the answer comes from
        // one that is on screen.
        auto* form = qobject_cast<ui::SubmissionView*>(widget);
        if (!form || !isShown(form))
            continue;
        const plugin::PagedArgumentMap& pages = form->allPages();
        // Pages and their arguments are tried in the form's order and the first match wins. A
        // query with both name and caption is met by either of them, so the two should mean the
        // same field.
        for (const QString& pageName : pages.order) {
            const plugin::ArgumentPage page = pages.page(pageName);
            std::shared_ptr<plugin::Argument> argument;
            for (const QString& key : page.order) {
                const std::shared_ptr<plugin::Argument> candidate = page.arguments.value(key);
                // The form captions a field with its definition's label, else its name.
                if (candidate &&
                    ((!name.isEmpty() && key == name) ||
                     (!caption.isEmpty() &&
                      candidate->definition().value(QStringLiteral("label"), key).toString() ==
                          caption))) {
                    argument = candidate;
                    break;
                }
            }
            // Without a widget there is nothing to click, so the search goes on with the next
            // page.
            if (!argument || !argument->widget())
                continue;
            // Stays empty when the form has no section list or the list has no entry with exactly
            // the page's name.
            QJsonObject entry;
            if (auto* list = form->findChild<QListWidget*>(QStringLiteral("sectionList"))) {
                const QList<QListWidgetItem*> items = list->findItems(pageName, Qt::MatchExactly);
                if (!items.isEmpty())
                    entry = screenRect(list->viewport(), list->visualItemRect(items.first()));
            }
            // Where a person clicks to type: the widget, or the first part of it that takes
            // the focus by a click (a spin box inside its argument's frame).
            QWidget* input = argument->widget();
            // The policy is a set of bits: Qt::StrongFocus includes ClickFocus and passes,
            // TabFocus alone does not. If no shown child takes a click either, the argument's own
            // widget is described.
            if (!(input->focusPolicy() & Qt::ClickFocus)) {
                for (QWidget* child : input->findChildren<QWidget*>()) {
                    if ((child->focusPolicy() & Qt::ClickFocus) && isShown(child)) {
                        input = child;
                        break;
                    }
                }
            }
            // "value" is the argument's text, whatever the widget.
            return merged(describe(input), {{QStringLiteral("value"), argument->valueText()},
                                            {QStringLiteral("page"), pageName},
                                            {QStringLiteral("current"), isShown(argument->widget())},
                                            {QStringLiteral("pageEntry"), entry}});
        }
    }
    return {{QStringLiteral("found"), false}};
}

} // namespace

// The server is a child of the probe, so deleting the probe also ends the listening.
TestProbe::TestProbe(QObject* parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
}

// Needs the application object to exist, as it becomes the probe's parent and so ends its life. If
// listening fails, the program runs on without a probe and a warning is all that tells of it.
void TestProbe::startFromEnvironment()
{
    const QString name = qEnvironmentVariable("VORN_TEST_PROBE");
    if (name.isEmpty())
        return;
    auto* probe = new TestProbe(qApp);
    if (!probe->listen(name)) {
        qWarning("Test probe: cannot listen on %s", qPrintable(name));
        delete probe;
    }
}

namespace {

// Qt binds the socket aside and renames it over the path, which would replace whatever is
// there. Only a socket of this account that nobody listens on any more (one a probe left
// behind) may go; any other file, and a symbolic link, keeps the probe from starting.
bool pathIsFree(const QString& name, QString* problem)
{
    // Resolves a relative name against the temporary directory, as QLocalServer does. Both must
    // arrive at the same path, or the check would be made on a different file from the one
    // replaced.
    const QString path = QDir::isAbsolutePath(name) ? name : QDir::temp().filePath(name);
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info = {};
    // lstat() looks at a symbolic link itself and not at its target, so a link fails the socket
    // test below even when it points to a socket.
    if (::lstat(encoded.constData(), &info) != 0) {
        // No file there is the usual case and means the name is free. Any other failure leaves it
        // unknown what is there, so the probe doesn't start.
        if (errno == ENOENT)
            return true;
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // This test must come before the connection attempt and the unlink, which would otherwise
    // reach files that are no sockets or belong to another account.
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) {
        *problem = QStringLiteral("%1 exists and is not a socket of this account").arg(path);
        return false;
    }
    QLocalSocket probe;
    probe.connectToServer(path);
    // A successful connection proves that somebody still listens, such as a second run of the
    // program with the same name. The wait is limited to one second, as it holds up the start.
    if (probe.waitForConnected(1000)) {
        *problem = QStringLiteral("%1 is in use").arg(path);
        return false;
    }
    // If the file has vanished in the meantime, the path is free all the same, so ENOENT is no
    // failure here.
    if (::unlink(encoded.constData()) != 0 && errno != ENOENT) {
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

bool TestProbe::listen(const QString& name)
{
    QString problem;
    if (!pathIsFree(name, &problem)) {
        qWarning("Test probe: %s", qPrintable(problem));
        return false;
    }
    // Only the account that started the program may ask.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The access option above has to be set before this call, because it takes effect when the
    // socket is created.
    if (!m_server->listen(name))
        return false;
    // Connecting the signal after listen() loses no client: new connections are announced from the
    // event loop, which runs again only after this returns.
    connect(m_server, &QLocalServer::newConnection, this, &TestProbe::serve);
    return true;
}

void TestProbe::serve()
{
    // Takes every connection that is waiting, as several may have queued up by the time this slot
    // runs.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Sockets are children of the server and would otherwise pile up until the probe ends, one
        // for each client that came and went.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            // Data arrives in arbitrary pieces: one signal may bring half a query or several.
            // Complete lines are answered in order, and an unfinished one stays buffered until the
            // rest comes.
            while (socket->canReadLine()) {
                // Text that is no JSON object becomes an empty query, which answer() turns into an
                // "unknown query" error, so the client gets a reply for each line it sends.
                const QJsonObject query = QJsonDocument::fromJson(socket->readLine()).object();
                // Compact JSON escapes line breaks inside strings, so the one added here is the
                // only one and marks the end of the answer, even when a text has many lines.
                socket->write(QJsonDocument(answer(query)).toJson(QJsonDocument::Compact) + '\n');
            }
            // A line that never ends is no query.
            if (socket->bytesAvailable() > kMaxLineBytes)
                socket->abort();
        });
    }
}

// A new kind of query needs a branch here. Its answer should carry "found", which every existing
// answer has and a client can test before reading anything else.
QJsonObject TestProbe::answer(const QJsonObject& query)
{
    const QString kind = query.value(QStringLiteral("q")).toString();
    const QString in = query.value(QStringLiteral("in")).toString();
    const QString className = query.value(QStringLiteral("class")).toString();
    if (kind == QLatin1String("window"))
        return windowAnswer();
    if (kind == QLatin1String("widget")) {
        // Takes the first match, which is a shown widget if there is one. Use "widgets" to see
        // every widget of that name or class.
        const QList<QWidget*> found =
            matching(query.value(QStringLiteral("name")).toString(), className, in);
        return describe(found.isEmpty() ? nullptr : found.first());
    }
    if (kind == QLatin1String("widgets")) {
        QJsonArray list;
        for (QWidget* widget :
             matching(query.value(QStringLiteral("name")).toString(), className, in))
            list.append(describe(widget));
        return {{QStringLiteral("found"), !list.isEmpty()}, {QStringLiteral("widgets"), list}};
    }
    if (kind == QLatin1String("row"))
        return rowAnswer(query);
    if (kind == QLatin1String("tree"))
        return treeAnswer(query);
    if (kind == QLatin1String("tab"))
        return tabAnswer(query);
    if (kind == QLatin1String("popup"))
        return popupAnswer();
    if (kind == QLatin1String("modal"))
        return modalAnswer();
    // When no widget of the program has the focus, Qt returns null and describe() answers "found"
    // false.
    if (kind == QLatin1String("focus"))
        return describe(QApplication::focusWidget());
    if (kind == QLatin1String("frameImages"))
        return frameImagesAnswer();
    if (kind == QLatin1String("cells"))
        return cellsAnswer(query);
    if (kind == QLatin1String("groupBox"))
        return groupBoxAnswer(query);
    if (kind == QLatin1String("formField"))
        return formFieldAnswer(query);
    return {{QStringLiteral("found"), false},
            {QStringLiteral("error"), QStringLiteral("unknown query '%1'").arg(kind)}};
}

} // namespace app
