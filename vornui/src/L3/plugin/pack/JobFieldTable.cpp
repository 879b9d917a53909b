/*
 * Ties each form label to the code that writes its value into a VnJob. The helpers text and number
 * wrap a pointer to a VnJob setter in a lambda, so that setters with different parameter types fit
 * the one std::function signature of JobField. Environment variables get a lambda of their own
 * because one form value there stands for many entries. The table is built on the first call of
 * jobFieldTable and is handed out by const reference afterwards.
 */
#include "plugin/pack/JobFieldTable.h"

#include "util/StringConversion.h"

namespace plugin::pack {

namespace {

using TextSetter = void (VnJob::*)(const VnString&);
using IntSetter = void (VnJob::*)(int32_t);

// The setter pointer is captured by value, so the lambda outlives this call and can write into
// whatever job it is given.
JobField text(const char* field, TextSetter setter)
{
    return {VnString(field), [setter](VnJob& job, const QVariant& value) {
                (job.*setter)(::util::variantToVnString(value));
            }};
}

// QVariant::toInt returns 0 for a value it cannot convert, so an empty text writes 0 to the job;
// nothing is reported here.
JobField number(const char* field, IntSetter setter)
{
    return {VnString(field), [setter](VnJob& job, const QVariant& value) {
                (job.*setter)(value.toInt());
            }};
}

QMap<QString, JobField> makeTable()
{
    // The key must equal the form's label to the letter, since QMap lookups are case-sensitive,
    // while the name inside the entry is the one on the wire and often differs: "Farm Concurrency
    // CPUs" goes with cpus. The setter's parameter type decides between text and number, and the
    // wrong helper does not compile. Labels must be unique, as a repeated key would keep a single
    // entry.
    QMap<QString, JobField> table{
        {QStringLiteral("Job Name"), text("name", &VnJob::setName)},
        {QStringLiteral("Priority"), number("priority", &VnJob::setPriority)},
        {QStringLiteral("Farm Concurrency CPUs"), number("cpus", &VnJob::setCpus)},
        {QStringLiteral("Farm Concurrency Max"), number("max_cpus", &VnJob::setMaxCpus)},
        {QStringLiteral("Retries"), number("retrywork", &VnJob::setRetryWork)},
        {QStringLiteral("Retry Delay"), number("retrywork_delay", &VnJob::setRetryworkDelay)},
        {QStringLiteral("Hosts"), text("hosts", &VnJob::setHosts)},
        {QStringLiteral("Groups"), text("groups", &VnJob::setGroups)},
        {QStringLiteral("Omit Hosts"), text("omithosts", &VnJob::setOmitHosts)},
        {QStringLiteral("Omit Groups"), text("omitgroups", &VnJob::setOmitGroups)},
        {QStringLiteral("Priority Cluster"), text("cluster", &VnJob::setCluster)},
        {QStringLiteral("Host Order"), text("hostorder", &VnJob::setHostOrder)},
        {QStringLiteral("Requirements"), text("requirements", &VnJob::setRequirements)},
        {QStringLiteral("Reservations"), text("reservations", &VnJob::setReservations)},
        {QStringLiteral("Restrictions"), text("restrictions", &VnJob::setRestrictions)},
        {QStringLiteral("Process Group"), number("pgrp", &VnJob::setPgrp)},
        {QStringLiteral("Instance Timeout"), number("timeout", &VnJob::setTimeout)},
        {QStringLiteral("Agenda (Frame) Timeout"),
         number("agenda_timeout", &VnJob::setAgendaTimeout)},
        {QStringLiteral("Show"), text("prod_show", &VnJob::setProdShow)},
        {QStringLiteral("Sequence"), text("prod_seq", &VnJob::setProdSeq)},
        {QStringLiteral("Shot"), text("prod_shot", &VnJob::setProdShot)},
        {QStringLiteral("Department"), text("prod_dept", &VnJob::setProdDept)},
        {QStringLiteral("Client"), text("prod_client", &VnJob::setProdClient)},
        {QStringLiteral("Custom Tag 1"), text("prod_custom1", &VnJob::setProdCustom1)},
        {QStringLiteral("Custom Tag 2"), text("prod_custom2", &VnJob::setProdCustom2)},
        {QStringLiteral("Custom Tag 3"), text("prod_custom3", &VnJob::setProdCustom3)},
        {QStringLiteral("Custom Tag 4"), text("prod_custom4", &VnJob::setProdCustom4)},
        {QStringLiteral("Custom Tag 5"), text("prod_custom5", &VnJob::setProdCustom5)},
        {QStringLiteral("Job Pre-flight"), text("preflights", &VnJob::setPreflights)},
        {QStringLiteral("Job Post-flight"), text("postflights", &VnJob::setPostflights)},
        {QStringLiteral("Agenda Pre-flight"),
         text("agenda_preflights", &VnJob::setAgendaPreflights)},
        {QStringLiteral("Agenda Post-flight"),
         text("agenda_postflights", &VnJob::setAgendaPostflights)},
        {QStringLiteral("Account"), text("account", &VnJob::setAccount)},
        {QStringLiteral("Notes"), text("notes", &VnJob::setNotes)}};
    table.insert(QStringLiteral("Environment Variables"),
                 {VnString("env"), [](VnJob& job, const QVariant& value) {
                      // The variables are set one at a time and none is removed, so this adds to
                      // the job's environment. A value that cannot be converted to a map gives an
                      // empty one, and the job is left as it was.
                      const QVariantMap variables = value.toMap();
                      for (auto it = variables.cbegin(); it != variables.cend(); ++it)
                          job.env().set(::util::toVnString(it.key()),
                                        ::util::variantToVnString(it.value()));
                  }});
    return table;
}

} // namespace

const QMap<QString, JobField>& jobFieldTable()
{
    // C++ runs this initialiser once, even if several threads arrive together, and the reference
    // returned stays valid between calls.
    static const QMap<QString, JobField> table = makeTable();
    return table;
}

QStringList jobFieldLabels()
{
    // QMap returns its keys sorted, not in the order written in makeTable: "Account" comes before
    // "Job Name".
    return jobFieldTable().keys();
}

} // namespace plugin::pack
