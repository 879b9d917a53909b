// The properties widget's sections and rows, and the removable combo box's signals.
#include "ui/widget/PropertiesWidget.h"
#include "ui/widget/RemovableComboBox.h"

#include "config/InternalConfigManager.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using ui::widget::PropertiesWidget;
using ui::widget::RemovableComboBox;

namespace {

// Each row as "key|value", an empty row as "".
QStringList tableRows(const QTableWidget& table)
{
    // A row counts as empty only when neither cell holds an item. A row whose items exist but have
    // no text would come out as "|", so the "" expected between sections also requires that the
    // widget puts no items into its separator row.
    QStringList rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QTableWidgetItem* key = table.item(row, 0);
        const QTableWidgetItem* value = table.item(row, 1);
        rows.append(key || value ? (key ? key->text() : QString()) + QLatin1Char('|') +
                                       (value ? value->text() : QString())
                                 : QString());
    }
    return rows;
}

} // namespace

// Each slot builds its own widget and reaches the inner controls by object name (propertiesTable,
// removeButton, comboBox), so those names are part of what the widgets must keep. No state passes
// from one slot to the next.
class TestPropertiesWidget : public QObject
{
    Q_OBJECT

private slots:
    void sectionsAreSeparatedByOneEmptyRow_data()
    {
        QTest::addColumn<QList<PropertiesWidget::Section>>("sections");
        QTest::addColumn<QStringList>("rows");
        // Title plus two entries makes three rows per section, and one separator between them
        // gives seven. No separator follows the last section. An entry with an empty value, such
        // as "scene", still gets its row.
        QTest::newRow("two titled sections")
            << QList<PropertiesWidget::Section>{{"Job", {{"id", "42"}, {"name", "shot"}}},
                                                {"Package", {{"range", "1-10"}, {"scene", ""}}}}
            << QStringList{"Job|", "id|42", "name|shot", "", "Package|", "range|1-10", "scene|"};
        // An empty title produces no title row, so "host" lands in row 0, but the separator before
        // the next section stays.
        QTest::newRow("untitled section")
            << QList<PropertiesWidget::Section>{{"", {{"host", "render01"}}},
                                                {"Locks", {{"all", "off"}}}}
            << QStringList{"host|render01", "", "Locks|", "all|off"};
        QTest::newRow("nothing") << QList<PropertiesWidget::Section>{} << QStringList{};
    }
    void sectionsAreSeparatedByOneEmptyRow()
    {
        QFETCH(QList<PropertiesWidget::Section>, sections);
        QFETCH(QStringList, rows);
        PropertiesWidget widget;
        auto* table = widget.findChild<QTableWidget*>(QStringLiteral("propertiesTable"));
        // Filling the table first with four rows (a title and three entries) shows that
        // setSections replaces content instead of appending. In the "nothing" case the count has
        // to drop from four to zero.
        widget.setSections({{"old", {{"a", "b"}, {"c", "d"}, {"e", "f"}}}});
        widget.setSections(sections);
        QCOMPARE(tableRows(*table), rows);
        QCOMPARE(table->columnCount(), 2);
    }

    void titlesAreLargerAndRowsTenPixelsLower()
    {
        PropertiesWidget widget;
        widget.setSections({{"Job", {{"id", "42"}}}});
        auto* table = widget.findChild<QTableWidget*>(QStringLiteral("propertiesTable"));
        // Title fonts are measured against the configured default font, while an entry's font is
        // compared with a plain QFont(), which is what an item returns when no font was set on it.
        const QFont base = config::InternalConfigManager::defaultFont();
        QCOMPARE(table->item(0, 0)->font().pointSizeF(), base.pointSizeF() + 2);
        QCOMPARE(table->item(1, 0)->font(), QFont());
        // QTableView makes sizeHintForRow protected, while QAbstractItemView has it public, so the
        // call goes through a base class pointer.
        QAbstractItemView* view = table;
        // the header's minimum keeps a single line readable
        const int minimum = table->verticalHeader()->minimumSectionSize();
        // With a minimum of 22, a hint of 30 would give max(22, 20) = 22, and a hint of 40 would
        // give 30.
        for (int row = 0; row < table->rowCount(); ++row)
            QCOMPARE(table->rowHeight(row), qMax(minimum, view->sizeHintForRow(row) - 10));
        // a value wrapped over several lines keeps its content height
        table->setColumnWidth(1, 60);
        // The column is narrowed before the row is filled, so this text has to break over several
        // lines within 60 pixels.
        const QString wrapped = QStringLiteral("render -s 1 -e 10 -proj show");
        widget.setSections({{"", {{"command", wrapped}}}});
        // Measures the wrapped text independently of the view. The 1000 is only a generous height
        // limit for the layout; the width is the column's less 6 pixels.
        const int textHeight = QFontMetrics(table->item(0, 1)->font())
                                   .boundingRect(QRect(0, 0, table->columnWidth(1) - 6, 1000),
                                                 Qt::TextWordWrap, wrapped)
                                   .height();
        // Guards the next check: if the text fitted on one or two lines, the case of a tall
        // wrapped row would not be exercised. For such a row the full hint is expected, without
        // the 10 pixels taken off.
        QVERIFY(textHeight > 2 * QFontMetrics(table->font()).lineSpacing());
        QCOMPARE(table->rowHeight(0), view->sizeHintForRow(0));
        QVERIFY(table->editTriggers() == QAbstractItemView::NoEditTriggers);

        widget.clear();
        QCOMPARE(table->rowCount(), 0);
    }

    // Filled as the job panes fill it, kept for review in the test's output folder.
    void screenshot()
    {
        // The window lives on the stack and is the parent of everything below it, so the boxes,
        // the layouts and the widget go with it at the end of the slot.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* levels = new QHBoxLayout;
        for (const char* level : {"User", "Status"}) {
            auto* box = new RemovableComboBox(&window);
            box->addItems({"User", "Status", "Priority", "Cluster"});
            box->setCurrentText(QLatin1String(level));
            levels->addWidget(box);
        }
        levels->addStretch();
        layout->addLayout(levels);
        auto* widget = new PropertiesWidget(&window);
        layout->addWidget(widget);
        widget->setSections(
            {{"Job",
              {{"ID", "1234"},
               {"Name", "shot_042 lighting v012"},
               {"User", "alice"},
               {"Priority", "50"},
               {"Status", "running"}}},
             {"Package",
              {{"range", "1-240"},
               {"scene", "/projects/show/shot_042/lighting_v012.mb"},
               {"command", "render -s QB_FRAME_NUMBER -e QB_FRAME_NUMBER -proj "
                           "/projects/show -rd /render/shot_042 lighting_v012.mb"}}}});
        window.resize(669, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // the wrapped command gets its second line once the value column has its width
        auto* table = widget->findChild<QTableWidget*>(QStringLiteral("propertiesTable"));
        // Row 10 is the command: the Job title is row 0, its entries are rows 1 to 5, the
        // separator is row 6, the Package title is row 7, then come range, scene and command. The
        // check is retried because the row height follows from a column width that is settled only
        // while events are processed.
        QTRY_VERIFY(table->rowHeight(10) > 2 * QFontMetrics(table->font()).lineSpacing());
        // The path is relative, so the picture lands under the directory the test is started from.
        // mkpath also succeeds when the folder already exists.
        QDir().mkpath(QStringLiteral("screenshots"));
        QVERIFY(window.grab().save(QStringLiteral("screenshots/propertieswidget.png")));
    }

    void comboBoxSignalsAndRemoveButton()
    {
        RemovableComboBox box;
        QSignalSpy texts(&box, &RemovableComboBox::currentTextChanged);
        QSignalSpy removes(&box, &RemovableComboBox::removeButtonClicked);
        box.addItems({"User", "Status", "Priority"});
        box.setCurrentText(QStringLiteral("Priority"));
        QCOMPARE(box.currentIndex(), 2);
        QCOMPARE(box.currentText(), QStringLiteral("Priority"));
        // Looks at the last emission rather than the count, because filling an empty combo box can
        // already change the current text before "Priority" is chosen.
        QCOMPARE(texts.last().at(0).toString(), QStringLiteral("Priority"));

        // Sizes are read only after the box is exposed, since the layout has not settled the
        // geometry before that.
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* button = box.findChild<QToolButton*>(QStringLiteral("removeButton"));
        auto* combo = box.findChild<QComboBox*>(QStringLiteral("comboBox"));
        // The button is a square as high as the combo box, and its icon is 8 pixels smaller each
        // way: a combo 24 high gives a 24x24 button with a 16x16 icon.
        QCOMPARE(button->size(), QSize(combo->height(), combo->height()));
        QCOMPARE(button->iconSize(), QSize(combo->height() - 8, combo->height() - 8));
        QVERIFY(!button->icon().isNull());

        // Pressing alone must not emit; the signal belongs to the release. mouseClick below does
        // both, which brings the count to two.
        QTest::mousePress(button, Qt::LeftButton);
        QCOMPARE(removes.count(), 0);
        QTest::mouseRelease(button, Qt::LeftButton);
        QCOMPARE(removes.count(), 1);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(removes.count(), 2);
        QCOMPARE(combo->count(), 3); // removing is the owner's business
    }
};

QTEST_MAIN(TestPropertiesWidget)
#include "tst_propertieswidget.moc"
