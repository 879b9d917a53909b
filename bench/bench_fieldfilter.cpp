// A filter keystroke over the grouped job list, beside a stock tree in the same run.
//   bench_fieldfilter [JOBS]      (default 50000)
// Ours: the flat list, the grouping tree (user, then status) and the field filter proxy, sorted
// by ID. Stock: a QStandardItemModel grouped the same way under a recursive QSortFilterProxyModel
// with the same six searched columns, sorted the same. Each keystroke of "shot_12" sets the text
// and walks every row of the proxy (what an expanded view asks for). Printed: milliseconds for
// all keystrokes per side, then the ratio.
#include "model/CustomTreeFieldFilterProxyModel.h"
#include "model/LevelFunction.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "model/VornItemModel.h"
#include "supervisor/record/VornJob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <cstdio>

namespace {

// Positions matter here: valuesOf() fills its vector in this order, and the grouping code on both
// sides picks the user as 5 and the status as 2. Moving a column means changing all of these
// together.
const QStringList COLUMNS{"ID", "Progress", "Status", "Name", "Priority", "User"};
const QStringList STATUSES{"pending", "running", "complete", "failed", "blocked", "suspended"};
const QString KEYSTROKES = QStringLiteral("shot_12");

// Values depend on the id alone, so both sides hold the same rows. Id 12 gives "12%", "pending",
// "shot_12_lighting_v12 beauty", 62 and "user12". User and status both come from the id, by 40 and
// by 6, so a user meets just three of the six statuses and a full list has 120 status groups.
QVector<QVariant> valuesOf(int id)
{
    return {id,
            QStringLiteral("%1%").arg(id % 100),
            STATUSES[id % STATUSES.size()],
            QStringLiteral("shot_%1_lighting_v%2 beauty").arg(id % 997).arg(id % 13),
            50 + id % 20,
            QStringLiteral("user%1").arg(id % 40, 2, 10, QLatin1Char('0'))};
}

// Counts rows at every level, so user and status rows are part of the total as well as jobs.
// Calling index() and hasChildren() for each row also makes a proxy that maps lazily do its work.
int walk(const QAbstractItemModel& model, const QModelIndex& parent)
{
    int rows = model.rowCount(parent);
    // The bound is copied first because rows grows inside the loop as the subtree counts are
    // added.
    for (int row = 0, count = rows; row < count; ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (model.hasChildren(index))
            rows += walk(model, index);
    }
    return rows;
}

// The setter is passed in because the two proxies name theirs differently, while the timed loop
// stays the same for both. The time covers the filter change and the walk after it.
template<typename SetText>
double typeKeystrokes(const QAbstractItemModel& proxy, SetText setText, int& shownRows)
{
    QElapsedTimer timer;
    timer.start();
    for (int length = 1; length <= KEYSTROKES.size(); ++length) {
        setText(KEYSTROKES.left(length));
        // Overwritten on each of the seven rounds, so the caller gets the count for the full text.
        shownRows = walk(proxy, QModelIndex());
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

double ours(int jobs, int& shownRows)
{
    model::VornItemModel flat(COLUMNS);
    type::VornItemModelData batch;
    for (int id = 1; id <= jobs; ++id) {
        auto job = std::make_shared<type::VornJob>();
        job->numericId = id;
        type::VornItemData data;
        const QVector<QVariant> values = valuesOf(id);
        for (int column = 0; column < values.size(); ++column)
            data.values.insert(column, values[column]);
        // The job itself carries just its number; the column values travel beside it in
        // data.values.
        data.element = job;
        batch.insert(id, data);
    }
    flat.refresh(batch);
    model::VornItemCustomTreeProxyModel tree;
    // Outer level first: user, then status. The lambda captures column by value because it is kept
    // beyond this loop pass.
    for (int column : {5, 2})
        tree.addLevel(LevelKeyFunction([column](const std::shared_ptr<type::VornItem>& item) {
                          return item->data(column);
                      }),
                      LevelFunction::defaultOrderFunction());
    tree.setSourceModel(&flat);
    tree.refresh(batch);
    model::CustomTreeFieldFilterProxyModel filter({0, 1, 2, 3, 4, 5});
    filter.setSourceModel(&tree);
    filter.sort(0);
    // An untimed walk over the unfiltered tree, so first-access work is not charged to the first
    // keystroke. stock() does the same.
    walk(filter, QModelIndex());
    return typeKeystrokes(
        filter, [&filter](const QString& text) { filter.setSearchText(text); }, shownRows);
}

double stock(int jobs, int& shownRows)
{
    QStandardItemModel model(0, COLUMNS.size());
    model.setHorizontalHeaderLabels(COLUMNS);
    QHash<QString, QStandardItem*> groups;
    for (int id = 1; id <= jobs; ++id) {
        const QVector<QVariant> values = valuesOf(id);
        const QString user = values[5].toString();
        const QString status = values[2].toString();
        QStandardItem*& userGroup = groups[user];
        if (!userGroup) {
            userGroup = new QStandardItem(user);
            model.appendRow(userGroup);
        }
        // The newline keeps this key apart from the plain user keys in the same hash, and the user
        // part gives each user a separate "pending" group.
        QStandardItem*& statusGroup = groups[user + '\n' + status];
        if (!statusGroup) {
            statusGroup = new QStandardItem(status);
            userGroup->appendRow(statusGroup);
        }
        QList<QStandardItem*> row;
        for (const QVariant& value : values) {
            auto* item = new QStandardItem;
            item->setData(value, Qt::DisplayRole);
            row.append(item);
        }
        // The model takes ownership of the items through their parents, so nothing is deleted
        // here.
        statusGroup->appendRow(row);
    }
    QSortFilterProxyModel proxy;
    // Group rows do not contain "shot_12"; without this they would be rejected and hide their
    // matching jobs.
    proxy.setRecursiveFilteringEnabled(true);
    // -1 searches every column.
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSourceModel(&model);
    proxy.sort(0);
    walk(proxy, QModelIndex());
    // A fixed string is matched literally, anywhere in a cell. With 50000 jobs the full text
    // matches names numbered 12 and 120 to 129, 51 jobs each, so 561 jobs.
    return typeKeystrokes(
        proxy, [&proxy](const QString& text) { proxy.setFilterFixedString(text); }, shownRows);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number becomes 0, which runs both sides on empty models.
    const int jobs = argc > 1 ? QString(argv[1]).toInt() : 50000;
    int oursShown = 0;
    int stockShown = 0;
    const double oursMs = ours(jobs, oursShown);
    const double stockMs = stock(jobs, stockShown);
    std::printf("jobs %d, keystrokes \"%s\"\n", jobs, qPrintable(KEYSTROKES));
    std::printf("field filter proxy over the grouping tree: %.1f ms (%d rows shown at the end)\n",
                oursMs, oursShown);
    std::printf("stock recursive proxy over QStandardItemModel: %.1f ms (%d rows shown at the "
                "end)\n",
                stockMs, stockShown);
    // Below 1 means the field filter proxy was faster: 0.50 is half the stock time.
    std::printf("ratio ours/stock: %.2f\n", oursMs / stockMs);
    return 0;
}
