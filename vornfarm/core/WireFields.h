/*
 * Gives names to the field numbers of six record types, one struct for each, so that writers can
 * pass a plain number for a field. The numbers identify fields on the wire: changing one makes the
 * value land in another field, while the order of the lines here has no effect. A number has
 * meaning only together with its own record, because the same name can differ between structs:
 * kStatus is 6 in JobField but 4 in WorkField and SubjobField.
 */
#pragma once

namespace vornfarm {

// Field numbers of the wire records the farm writes through RecordFields, so that no record
// needs a setter per field. Query columns keep their own table (JobColumns).
struct JobField
{
    // Unscoped with int beneath, so the names convert to int without a cast; the struct around
    // them keeps equal names such as kId apart.
    enum : int {
        kId = 1,
        kPid = 2,
        kPgrp = 3,
        kPriority = 4,
        kUser = 5,
        kStatus = 6,
        kSubjobs = 7,
        kName = 8,
        kCluster = 9,
        kAgenda = 11,
        kCpus = 12,
        kCallbacks = 13,
        kData = 15,
        kPrototype = 16,
        kReason = 18,
        kTodo = 20,
        kCpusTally = 21,
        kTodoTally = 22,
        kTimeSubmit = 23,
        kTimeComplete = 24,
        kLabel = 27,
        kAccount = 28,
        kReservations = 30,
        kGroups = 36,
        kHosts = 37,
        kTimeStart = 39,
        kLastUpdate = 43,
        kTimeout = 44,
        kAgendaStatus = 48,
        kSubjobStatus = 49,
        kRetryWork = 52,
        kOmitHosts = 53,
        kNotes = 57,
        kOmitGroups = 60,
        kEta = 63,
        kRange = 64,
        kAgendaTimeout = 65,
        kRetryworkDelay = 67,
        kMaxCpus = 85,
    };
};

// Here 1 is the name and kId is 8, whereas 1 is kId in JobField and SubjobField.
struct WorkField
{
    enum : int {
        kName = 1,
        kSubId = 2,
        kHost = 3,
        kStatus = 4,
        kAddress = 5,
        kPid = 6,
        kId = 8,
        kResult = 9,
        kRetry = 10,
        kLastUpdate = 14,
        kTimeStart = 16,
        kTimeComplete = 17,
        kMacAddress = 18,
    };
};

struct SubjobField
{
    enum : int {
        kId = 1,
        kPid = 2,
        kHost = 3,
        kStatus = 4,
        kAddress = 5,
        kLastUpdate = 6,
        kMacAddress = 9,
        kTimeStart = 13,
        kTimeComplete = 14,
        kAllocations = 15,
    };
};

// The enum in Worker.cpp repeats some of these numbers under other names, so a change must be made
// in both.
struct HostField
{
    enum : int {
        kName = 2,
        kAddress = 3,
        kCluster = 5,
        kState = 6,
        kResources = 7,
        kProperties = 13,
        kGroups = 16,
        kSubjobs = 17,
        kLocks = 18,
        kReason = 19,
        kDescription = 20,
        kMacAddress = 21,
        kJobTypes = 22,
        kLastUpdate = 23,
    };
};

struct HistoryField
{
    enum : int {
        kJobId = 1,
        kSubId = 2,
        kComment = 3,
        kStamp = 4,
        kWorkId = 5,
    };
};

struct CallbackField
{
    enum : int {
        kId = 1,
        kLanguage = 2,
        kCode = 3,
        kCount = 4,
        kTriggers = 6,
        kReady = 8,
        kPid = 10,
    };
};

} // namespace vornfarm
