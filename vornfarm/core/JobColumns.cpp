/*
 * Answers job column lookups from a single table. One hash, built from it, turns a name into a
 * field number, and one list gives the numbers in table order. Both are built on first use and
 * handed out by reference afterwards, so a new row reaches both lookups without other changes.
 */
#include "JobColumns.h"

#include <QHash>

namespace vornfarm {

namespace {

struct JobColumn
{
    const char* name;
    int number;
};

// The numbers have gaps, so a row's position is not its field number: "work" is the tenth row but
// has number 11. The row order is the order all() returns.
const JobColumn kJobColumns[] = {
    {"id", 1},
    {"pid", 2},
    {"pgrp", 3},
    {"priority", 4},
    {"username", 5},
    {"status", 6},
    {"subjobs", 7},
    {"name", 8},
    {"cluster", 9},
    {"work", 11},
    {"cpus", 12},
    {"callbacks", 13},
    {"requirements", 14},
    {"data", 15},
    {"prototype", 16},
    {"path", 17},
    {"reason", 18},
    {"todo", 20},
    {"cpustally", 21},
    {"todotally", 22},
    {"timesubmit", 23},
    {"timecomplete", 24},
    {"flags", 26},
    {"label", 27},
    {"account", 28},
    {"env", 29},
    {"reservations", 30},
    {"localorder", 31},
    {"globalorder", 32},
    {"restrictions", 34},
    {"groups", 36},
    {"hosts", 37},
    {"timestart", 39},
    {"hostorder", 41},
    {"serverid", 42},
    {"lastupdate", 43},
    {"timeout", 44},
    {"agendastatus", 48},
    {"subjobstatus", 49},
    {"retrysubjob", 51},
    {"retrywork", 52},
    {"omithosts", 53},
    {"dependency", 54},
    {"notes", 57},
    {"sourcehost", 59},
    {"omitgroups", 60},
    {"eta", 63},
    {"range", 64},
    {"agenda_timeout", 65},
    {"auto_migrate_count", 66},
    {"retrywork_delay", 67},
    {"p_agenda_priority", 69},
    {"p_agenda_cpus", 70},
    {"prod_show", 71},
    {"prod_shot", 72},
    {"prod_seq", 73},
    {"prod_client", 74},
    {"prod_dept", 75},
    {"prod_custom1", 76},
    {"prod_custom2", 77},
    {"prod_custom3", 78},
    {"prod_custom4", 79},
    {"prod_custom5", 80},
    {"preflights", 81},
    {"postflights", 82},
    {"agenda_preflights", 83},
    {"agenda_postflights", 84},
    {"max_cpus", 85},
};

const QHash<QString, int>& columnsByName()
{
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> names;
        for (const JobColumn& column : kJobColumns)
            names.insert(QLatin1String(column.name), column.number);
        // Added to the hash and not to the table, so that all() does not list 5 twice.
        names.insert(QStringLiteral("user"), 5);
        return names;
    }();
    return byName;
}

} // namespace

int JobColumns::number(const QString& name)
{
    // The match is exact and case-sensitive: "user" gives 5, "User" gives -1. No column has a
    // negative number, so -1 cannot be mistaken for one.
    return columnsByName().value(name, -1);
}

const QList<int>& JobColumns::all()
{
    static const QList<int> numbers = [] {
        QList<int> list;
        for (const JobColumn& column : kJobColumns)
            list.append(column.number);
        return list;
    }();
    return numbers;
}

bool JobColumns::isList(int number)
{
    // These constants repeat table numbers (7, 11 and 13) and must change together with them.
    // all() includes the three lists too.
    return number == kSubjobs || number == kWork || number == kCallbacks;
}

} // namespace vornfarm
