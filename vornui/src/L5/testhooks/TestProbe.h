#pragma once

#include <QJsonObject>
#include <QModelIndex>
#include <QObject>

class QAbstractItemModel;
class QLocalServer;

namespace app {

// Read-only answers about the program's widgets, for tests that drive the program from outside
// with real input events: where a widget, a tab, a list row, a menu entry or a dialog button is
// on the screen, and what it shows. It never changes anything.
//
// A query is one JSON object on one line; the answer is one JSON object on one line. Every query
// has "q"; "in" names an ancestor widget (object name) that narrows the search:
//   window                     title, banner, docks, menu-bar entries of the main window
//   widget   name [in] [class] the first widget of that object name (and class)
//   widgets  class [in]        every widget of that class
//   row      in column text    the list row whose cell in that column shows the text, and
//                              every cell of that row by column title
//   tree     in [depth]        item rows, grouping levels and the first levels of a list's tree
//   tab      text              the tab of that text (blanks around it aside) in any tab bar
//   popup                      the open popup: menu entries, or the rows of a combo box list
//   modal                      the open modal dialog: texts, buttons, editors
//   focus                      the widget with the keyboard focus
//   formField name|caption     the open submission form's field by argument name or caption:
//                              where to type, its value, its page and that page's entry
//                              (pageEntry) in the section list, and whether the page is up
// Geometry is global, in screen pixels: x, y, w, h.
class TestProbe : public QObject
{
    Q_OBJECT

public:
    // Listens on the local socket named by VORN_TEST_PROBE, when that is set.
    static void startFromEnvironment();

    static QJsonObject answer(const QJsonObject& query);

private:
    explicit TestProbe(QObject* parent);
    bool listen(const QString& name);
    void serve();

    QLocalServer* m_server = nullptr;
};

// Every row of a model below parent, at any depth.
int countRows(const QAbstractItemModel* model, const QModelIndex& parent);

} // namespace app
