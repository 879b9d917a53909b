/*
 * Models a job as one large record: identity, scheduling limits, placement rules, production
 * labels, and nested lists for instances, agenda items, callbacks and child jobs. Callers prepare
 * a job through the setters and the mutable references, and read it through const accessors.
 * fields() is the single path that reaches every member, including those without an accessor, such
 * as the queue, the label and the child jobs. The data member stays plain text in the record and
 * becomes a package only when package() is called.
 */
#pragma once

#include "VnAddress.h"
#include "VnCallback.h"
#include "VnEnv.h"
#include "VnList.h"
#include "VnPackage.h"
#include "VnPathMap.h"
#include "VnRecord.h"
#include "VnStatus.h"
#include "VnStatusTally.h"
#include "VnSubjob.h"
#include "VnTime.h"
#include "VnVariable.h"
#include "VnWork.h"

// VnJob holds a VnJobList by value, so the list type must be complete before the class body
// starts. The forward declaration lets the list name its element type while that type is still
// incomplete.
class VnJob;
VN_DECLARE_LIST(VnJobList, VnJob, 5, "job_list");

// A job as the supervisor describes it: what was submitted, what the farm made of it and how
// it is scheduled; wire class id 1. It owns its nested records and lists, child jobs included,
// and copies deeply.
class VnJob : public VnRecord<VnJob>
{
public:
    VN_RECORD(1, "job")

    void copy(const VnJob& other) { *this = other; }

    // A job that was never filled reports 1 here, not -1 as pid() and pgrp() do.
    int32_t id() const { return m_id; }
    int32_t pid() const { return m_pid; }
    int32_t pgrp() const { return m_pgrp; }
    int32_t priority() const { return m_priority; }
    int32_t cpus() const { return m_cpus; }
    int32_t maxCpus() const { return m_maxCpus; }
    int32_t todo() const { return m_todo; }
    const VnString& user() const { return m_user; }
    const VnString& name() const { return m_name; }
    const VnString& cluster() const { return m_cluster; }
    const VnString& requirements() const { return m_requirements; }
    const VnString& reservations() const { return m_reservations; }
    const VnString& restrictions() const { return m_restrictions; }
    const VnString& groups() const { return m_groups; }
    const VnString& hosts() const { return m_hosts; }
    const VnString& omitGroups() const { return m_omitGroups; }
    const VnString& omitHosts() const { return m_omitHosts; }
    const VnString& dependency() const { return m_dependency; }
    const VnString& prototype() const { return m_prototype; }
    const VnString& reason() const { return m_reason; }
    const VnString& range() const { return m_range; }
    const VnString& prodShow() const { return m_prodShow; }
    const VnString& prodShot() const { return m_prodShot; }
    const VnString& prodSeq() const { return m_prodSeq; }
    const VnString& prodClient() const { return m_prodClient; }
    const VnString& prodDept() const { return m_prodDept; }
    const VnString& prodCustom1() const { return m_prodCustom1; }
    const VnString& prodCustom2() const { return m_prodCustom2; }
    const VnString& prodCustom3() const { return m_prodCustom3; }
    const VnString& prodCustom4() const { return m_prodCustom4; }
    const VnString& prodCustom5() const { return m_prodCustom5; }
    // From here to eta() the nested records come in pairs: a mutable job lets the caller edit them
    // in place, a const job only lets them be read. The references point into this job, so they
    // must not be used after it is gone.
    VnStatus& status() { return m_status; }
    const VnStatus& status() const { return m_status; }
    VnSubjobList& subjobs() { return m_subjobs; }
    const VnSubjobList& subjobs() const { return m_subjobs; }
    VnWorkList& agenda() { return m_agenda; }
    const VnWorkList& agenda() const { return m_agenda; }
    VnCallbackList& callbacks() { return m_callbacks; }
    const VnCallbackList& callbacks() const { return m_callbacks; }
    VnEnv& env() { return m_env; }
    const VnEnv& env() const { return m_env; }
    VnStatusTally& cpusTally() { return m_cpusTally; }
    const VnStatusTally& cpusTally() const { return m_cpusTally; }
    VnStatusTally& todoTally() { return m_todoTally; }
    const VnStatusTally& todoTally() const { return m_todoTally; }
    VnTime& timeSubmit() { return m_timeSubmit; }
    const VnTime& timeSubmit() const { return m_timeSubmit; }
    VnTime& timeStart() { return m_timeStart; }
    const VnTime& timeStart() const { return m_timeStart; }
    VnTime& timeComplete() { return m_timeComplete; }
    const VnTime& timeComplete() const { return m_timeComplete; }
    VnTime& lastUpdate() { return m_lastUpdate; }
    const VnTime& lastUpdate() const { return m_lastUpdate; }
    VnTime& eta() { return m_eta; }
    const VnTime& eta() const { return m_eta; }

    // Apart from setCpus, the setters store what they are given, without a range check.
    void setAgendaTimeout(int32_t value) { m_agendaTimeout = value; }
    // Fewer than one instance at once means one.
    void setCpus(int32_t value) { m_cpus = value < 1 ? 1 : value; }
    // Stored as given, so the default of -1 can be put back; setCpus would turn -1 into 1.
    void setMaxCpus(int32_t value) { m_maxCpus = value; }
    void setPgrp(int32_t value) { m_pgrp = value; }
    void setPriority(int32_t value) { m_priority = value; }
    void setRetryWork(int32_t value) { m_retryWork = value; }
    void setRetryworkDelay(int32_t value) { m_retryworkDelay = value; }
    void setTimeout(int32_t value) { m_timeout = value; }
    // The text setters copy the whole string and do not split or parse it. Several of these
    // members, such as the account and the notes, have a setter here but no getter.
    void setAccount(const VnString& value) { m_account = value; }
    void setAgendaPostflights(const VnString& value) { m_agendaPostflights = value; }
    void setAgendaPreflights(const VnString& value) { m_agendaPreflights = value; }
    void setCluster(const VnString& value) { m_cluster = value; }
    void setGroups(const VnString& value) { m_groups = value; }
    void setHostOrder(const VnString& value) { m_hostOrder = value; }
    void setHosts(const VnString& value) { m_hosts = value; }
    void setName(const VnString& value) { m_name = value; }
    void setNotes(const VnString& value) { m_notes = value; }
    void setOmitGroups(const VnString& value) { m_omitGroups = value; }
    void setOmitHosts(const VnString& value) { m_omitHosts = value; }
    void setPostflights(const VnString& value) { m_postflights = value; }
    void setPreflights(const VnString& value) { m_preflights = value; }
    void setProdClient(const VnString& value) { m_prodClient = value; }
    void setProdCustom1(const VnString& value) { m_prodCustom1 = value; }
    void setProdCustom2(const VnString& value) { m_prodCustom2 = value; }
    void setProdCustom3(const VnString& value) { m_prodCustom3 = value; }
    void setProdCustom4(const VnString& value) { m_prodCustom4 = value; }
    void setProdCustom5(const VnString& value) { m_prodCustom5 = value; }
    void setProdDept(const VnString& value) { m_prodDept = value; }
    void setProdSeq(const VnString& value) { m_prodSeq = value; }
    void setProdShot(const VnString& value) { m_prodShot = value; }
    void setProdShow(const VnString& value) { m_prodShow = value; }
    void setRequirements(const VnString& value) { m_requirements = value; }
    void setReservations(const VnString& value) { m_reservations = value; }
    void setRestrictions(const VnString& value) { m_restrictions = value; }

    // The data text parsed as a package.
    VnPackage package() const;

    // Hands every member to the visitor with its number and name. A member added to the class but
    // not listed here would stay unseen by visitors. Numbers must stay unique: 1 to 85 are taken
    // except 25, 45 and 46. The order of the calls is not the order of the numbers, so look
    // through the whole list before choosing a new one.
    template<class F>
    void fields(F& field)
    {
        field(1, "id", m_id);
        field(2, "pid", m_pid);
        field(4, "priority", m_priority);
        // Numbers 31 and 32 are visited between 4 and 3, so sorting these lines by number would
        // change the visiting order.
        field(31, "local_order", m_localOrder);
        field(32, "global_order", m_globalOrder);
        field(3, "pgrp", m_pgrp);
        field(5, "user", m_user);
        field(38, "domain", m_domain);
        // The only member wrapped in vnSecret; the visitor receives the wrapper's result instead
        // of a plain string, so keep the wrapper when this line is moved or copied.
        field(35, "password", vnSecret(m_password));
        // The job's own status; the agenda, the instances and the mask have separate status
        // records under 48, 49 and 62.
        field(6, "status", m_status);
        field(7, "subjobs", m_subjobs);
        field(8, "name", m_name);
        // The visitor gets the member itself, so a value it stores does not pass through setCpus
        // and is not raised to 1.
        field(12, "cpus", m_cpus);
        field(85, "max_cpus", m_maxCpus);
        field(20, "todo", m_todo);
        field(9, "cluster", m_cluster);
        // The elements are jobs again, so a visitor that descends into this list meets this same
        // method for each child.
        field(10, "children", m_children);
        field(11, "agenda", m_agenda);
        field(13, "callbacks", m_callbacks);
        field(14, "requirements", m_requirements);
        field(30, "reservations", m_reservations);
        field(34, "restrictions", m_restrictions);
        field(36, "groups", m_groups);
        field(37, "hosts", m_hosts);
        field(41, "host_order", m_hostOrder);
        // Passed on as unparsed text; changes made to a package returned by package() do not come
        // back into it.
        field(15, "data", m_data);
        field(33, "queue", m_queue);
        field(16, "prototype", m_prototype);
        field(17, "path", m_path);
        field(18, "reason", m_reason);
        // The name is "logpath" in one word, although the member is m_logPath; the name is a
        // literal and does not follow the member's spelling.
        field(19, "logpath", m_logPath);
        field(21, "cpus_tally", m_cpusTally);
        field(22, "todo_tally", m_todoTally);
        field(23, "time_submit", m_timeSubmit);
        // The start time has number 39, but is visited between the submit time, 23, and the
        // completion time, 24.
        field(39, "time_start", m_timeStart);
        field(24, "time_complete", m_timeComplete);
        field(26, "flags", m_flags);
        field(27, "label", m_label);
        field(28, "account", m_account);
        field(29, "env", m_env);
        field(40, "kind", m_kind);
        field(42, "server_id", m_serverId);
        field(43, "last_update", m_lastUpdate);
        field(44, "timeout", m_timeout);
        field(47, "variables", m_variables);
        field(48, "agenda_status", m_agendaStatus);
        field(49, "subjob_status", m_subjobStatus);
        field(50, "path_map", m_pathMap);
        field(51, "retry_subjob", m_retrySubjob);
        field(52, "retry_work", m_retryWork);
        field(53, "omit_hosts", m_omitHosts);
        // Number 60 sits next to 53 so that the two omit lists are visited together.
        field(60, "omit_groups", m_omitGroups);
        field(54, "dependency", m_dependency);
        field(55, "deadline", m_deadline);
        field(56, "mail_address", m_mailAddress);
        field(57, "notes", m_notes);
        field(58, "prototype_path", m_prototypePath);
        field(59, "source_host", m_sourceHost);
        field(61, "immediate_cpus", m_immediateCpus);
        field(62, "mask_status", m_maskStatus);
        field(63, "eta", m_eta);
        field(64, "range", m_range);
        field(65, "agenda_timeout", m_agendaTimeout);
        field(66, "auto_migrate_count", m_autoMigrateCount);
        field(67, "retrywork_delay", m_retryworkDelay);
        // A second work list with its own priority and instance count, separate from the agenda
        // under number 11.
        field(68, "p_agenda", m_pAgenda);
        field(69, "p_agenda_priority", m_pAgendaPriority);
        field(70, "p_agenda_cpus", m_pAgendaCpus);
        field(71, "prod_show", m_prodShow);
        field(72, "prod_shot", m_prodShot);
        field(73, "prod_seq", m_prodSeq);
        field(74, "prod_client", m_prodClient);
        field(75, "prod_dept", m_prodDept);
        // The five custom labels have consecutive numbers, 76 to 80, each with its own member;
        // they are not held as a list.
        field(76, "prod_custom1", m_prodCustom1);
        field(77, "prod_custom2", m_prodCustom2);
        field(78, "prod_custom3", m_prodCustom3);
        field(79, "prod_custom4", m_prodCustom4);
        field(80, "prod_custom5", m_prodCustom5);
        field(81, "preflights", m_preflights);
        field(82, "postflights", m_postflights);
        field(83, "agenda_preflights", m_agendaPreflights);
        field(84, "agenda_postflights", m_agendaPostflights);
    }

private:
    // The id starts at 1, while the process id and group below start at -1, so a default id does
    // not show that a job is unfilled.
    int32_t m_id = 1;
    int32_t m_pid = -1;
    // Starts at -1 rather than 0, which keeps a priority nobody set apart from a priority of 0.
    int32_t m_priority = -1;
    int32_t m_localOrder = 0;
    int32_t m_globalOrder = 0;
    int32_t m_pgrp = -1;
    VnString m_user;
    VnString m_domain;
    VnString m_password;
    VnStatus m_status;
    VnSubjobList m_subjobs;
    VnString m_name;
    // Starts at the lowest value setCpus can store.
    int32_t m_cpus = 1;
    // The default lies below m_cpus, so -1 cannot be read as an ordinary upper limit; check for it
    // before comparing the two.
    int32_t m_maxCpus = -1;
    int32_t m_todo = 0;
    VnString m_cluster;
    // Children are held through a list because a class cannot contain an object of its own type by
    // value.
    VnJobList m_children;
    VnWorkList m_agenda;
    VnCallbackList m_callbacks;
    VnString m_requirements;
    VnString m_reservations;
    VnString m_restrictions;
    VnString m_groups;
    VnString m_hosts;
    VnString m_hostOrder;
    // The source text for package(), which parses it again on each call; nothing is cached, so a
    // later change to this text shows in the next call.
    VnString m_data;
    VnString m_queue;
    VnString m_prototype;
    VnString m_path;
    VnString m_reason;
    VnString m_logPath;
    // Two tallies of the same type, one for instances and one for work; the accessors hand them
    // out separately, and nothing in this class keeps them in step with m_cpus or m_todo.
    VnStatusTally m_cpusTally;
    VnStatusTally m_todoTally;
    VnTime m_timeSubmit;
    VnTime m_timeStart;
    VnTime m_timeComplete;
    int32_t m_flags = 0;
    VnString m_label;
    VnString m_account;
    VnEnv m_env;
    VnString m_kind;
    int32_t m_serverId = 0; // the supervisor assigns it
    VnTime m_lastUpdate;
    // Like both retry counts and the agenda timeout, this starts at -1, so 0 remains a distinct
    // value that a caller can set.
    int32_t m_timeout = -1;
    VnVariableList m_variables;
    VnStatus m_agendaStatus;
    VnStatus m_subjobStatus;
    VnPathMap m_pathMap;
    int32_t m_retrySubjob = -1;
    int32_t m_retryWork = -1;
    VnString m_omitHosts;
    VnString m_omitGroups;
    VnString m_dependency;
    VnTime m_deadline;
    VnString m_mailAddress;
    VnString m_notes;
    VnString m_prototypePath;
    VnAddress m_sourceHost;
    // Starts at 0, unlike m_maxCpus and m_pAgendaCpus, which start at -1.
    int32_t m_immediateCpus = 0;
    VnStatus m_maskStatus;
    VnTime m_eta;
    VnString m_range;
    int32_t m_agendaTimeout = -1;
    int32_t m_autoMigrateCount = 0;
    // The delay starts at 0 although m_retryWork starts at -1, so the two defaults must not be
    // tested in the same way.
    int32_t m_retryworkDelay = 0;
    VnWorkList m_pAgenda;
    // Both settings of the second work list start at -1 and are independent of m_priority and
    // m_cpus, whose setters leave them alone.
    int32_t m_pAgendaPriority = -1;
    int32_t m_pAgendaCpus = -1;
    VnString m_prodShow;
    VnString m_prodShot;
    VnString m_prodSeq;
    VnString m_prodClient;
    VnString m_prodDept;
    VnString m_prodCustom1;
    VnString m_prodCustom2;
    VnString m_prodCustom3;
    VnString m_prodCustom4;
    VnString m_prodCustom5;
    // The job has one pair of these texts and the agenda another; setting one pair does not touch
    // the other.
    VnString m_preflights;
    VnString m_postflights;
    VnString m_agendaPreflights;
    VnString m_agendaPostflights;
};
