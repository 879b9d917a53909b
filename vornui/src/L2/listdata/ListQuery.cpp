#include "listdata/ListQuery.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "supervisor/JobListLimits.h"
#include "util/PythonModules.h"
#include "util/Table.h"

#include "VnQuery.h"

#include <QDebug>

namespace listdata {

namespace {

const QString kUserNamePlaceholder = QStringLiteral("USERNAME");

VnString vnText(const QString& text)
{
    return VnString(text.toUtf8().constData());
}

} // namespace

const QStringList& jobQueryFields()
{
    static const QStringList fields{
        "id",           "pid",          "pgrp",         "cluster",      "priority",
        "status",       "username",     "name",         "label",        "flags",
        "cpus",         "max_cpus",     "todo",         "data",         "restrictions",
        "requirements", "reservations", "hosts",        "omithosts",    "groups",
        "omitgroups",   "env",          "prototype",    "path",         "reason",
        "cpustally",    "todotally",    "lastupdate",   "timesubmit",   "timestart",
        "timecomplete", "eta",          "prod_show",    "prod_shot",    "prod_seq",
        "prod_client",  "prod_dept",    "prod_custom1", "prod_custom2", "prod_custom3",
        "prod_custom4", "prod_custom5"};
    return fields;
}

const QStringList& filterComparators()
{
    static const QStringList comparators{"<", ">", "<=", ">=", "=", "<>", "!="};
    return comparators;
}

VnQuery jobListQuery()
{
    VnQuery query;
    const QStringList excluded =
        config::ConfigManager::get(UI_EXCLUDE_JOB_COLUMNS)->value().toStringList();
    for (const QString& field : jobQueryFields()) {
        if (!excluded.contains(field))
            query.fieldList().append(new VnField(vnText(field)));
    }

    const auto rows =
        config::ConfigManager::get(UI_JOB_COLUMN_FILTERS)->value().value<type::Table>();
    for (const QVector<QString>& row : rows) {
        if (row.size() < 3)
            continue;
        const QString column = row.at(0).simplified();
        if (column.isEmpty()) {
            qWarning().noquote() << "Column name in filter cannot be empty.";
            continue;
        }
        const QString comparator = row.at(1).simplified();
        if (!filterComparators().contains(comparator)) {
            qWarning().noquote() << QStringLiteral(
                                        "Column comparator in filter must be one of (%1).")
                                        .arg(filterComparators().join(QStringLiteral(", ")));
            continue;
        }
        QString value = row.at(2).simplified();
        if (value.isEmpty()) {
            qWarning().noquote() << "Column value in filter cannot be empty.";
            continue;
        }
        // The account the program runs under, not a name the farm was told.
        value.replace(kUserNamePlaceholder, ::util::currentUserName());
        query.filterList().append(new VnFilter(vnText(column), vnText(comparator), vnText(value)));
    }

    ::util::applyJobListLimits(query);
    return query;
}

} // namespace listdata
