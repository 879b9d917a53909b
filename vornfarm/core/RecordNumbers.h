/*
 * Compile-time numbers that pick one field out of a wire record. RecordFields walks the field list
 * of the record it is given and compares each field's number with the one passed in, so a constant
 * must equal the number in that record's own list, and the compiler does not check this. Every
 * struct is a number space of its own: kStatus is 6 for a job but 4 for a subjob. Gaps in a
 * sequence are numbers that have no name here.
 */
#pragma once

namespace vornfarm {

// Field numbers of the wire records whose fields the farm sets through RecordFields.

struct JobNumbers
{
    // The number alone does not make RecordFields::assign() set a field: the value's type must
    // also be exactly the member's, with no conversion. An int64_t given for an int32_t field
    // leaves the record unchanged and returns false.
    static constexpr int kId = 1;
    static constexpr int kPid = 2;
    static constexpr int kPgrp = 3;
    static constexpr int kPriority = 4;
    static constexpr int kUser = 5;
    static constexpr int kStatus = 6;
    static constexpr int kSubjobs = 7;
    static constexpr int kName = 8;
    static constexpr int kAgenda = 11;
    static constexpr int kCpus = 12;
    static constexpr int kCallbacks = 13;
    static constexpr int kData = 15;
    static constexpr int kPrototype = 16;
    static constexpr int kTodo = 20;
    static constexpr int kCpusTally = 21;
    static constexpr int kTodoTally = 22;
    static constexpr int kTimeSubmit = 23;
    static constexpr int kTimeComplete = 24;
    static constexpr int kAccount = 28;
    static constexpr int kEnv = 29;
    static constexpr int kReservations = 30;
    static constexpr int kTimeStart = 39;
    static constexpr int kServerId = 42;
    static constexpr int kLastUpdate = 43;
    static constexpr int kTimeout = 44;
    static constexpr int kAgendaStatus = 48;
    static constexpr int kSubjobStatus = 49;
    static constexpr int kRetryWork = 52;
    static constexpr int kSourceHost = 59;
    static constexpr int kEta = 63;
    static constexpr int kRange = 64;
    static constexpr int kAgendaTimeout = 65;
    static constexpr int kRetryworkDelay = 67;
    static constexpr int kMaxCpus = 85;
};

// A number taken from another struct still compiles and picks whatever field has it: 4 is kStatus
// here but kPriority in a job.
struct SubjobNumbers
{
    static constexpr int kId = 1;
    static constexpr int kPid = 2;
    static constexpr int kHost = 3;
    static constexpr int kStatus = 4;
    static constexpr int kAddress = 5;
    static constexpr int kLastUpdate = 6;
    static constexpr int kMacAddress = 9;
    static constexpr int kTimeStart = 13;
    static constexpr int kTimeComplete = 14;
    static constexpr int kAllocations = 15;
};

struct WorkNumbers
{
    static constexpr int kName = 1;
    static constexpr int kSubId = 2;
    static constexpr int kHost = 3;
    static constexpr int kStatus = 4;
    static constexpr int kAddress = 5;
    static constexpr int kPid = 6;
    // Number 1, the id of jobs and subjobs, is kName in this record.
    static constexpr int kId = 8;
    static constexpr int kResult = 9;
    static constexpr int kRetry = 10;
    static constexpr int kLastUpdate = 14;
    static constexpr int kTimeStart = 16;
    static constexpr int kTimeComplete = 17;
    static constexpr int kMacAddress = 18;
};

struct CallbackNumbers
{
    static constexpr int kId = 1;
    static constexpr int kLanguage = 2;
    static constexpr int kCode = 3;
    static constexpr int kCount = 4;
    static constexpr int kTriggers = 6;
    static constexpr int kReady = 8;
    static constexpr int kPid = 10;
};

struct HostNumbers
{
    static constexpr int kName = 2;
    static constexpr int kAddress = 3;
    static constexpr int kCluster = 5;
    static constexpr int kState = 6;
    static constexpr int kResources = 7;
    static constexpr int kProperties = 13;
    static constexpr int kGroups = 16;
    static constexpr int kSubjobs = 17;
    static constexpr int kLocks = 18;
    static constexpr int kReason = 19;
    static constexpr int kDescription = 20;
    static constexpr int kMacAddress = 21;
    static constexpr int kJobTypes = 22;
    static constexpr int kLastUpdate = 23;
};

struct HistoryNumbers
{
    static constexpr int kJob = 1;
    static constexpr int kSub = 2;
    static constexpr int kComment = 3;
    static constexpr int kStamp = 4;
    static constexpr int kWork = 5;
};

struct AccessNumbers
{
    static constexpr int kName = 1;
    static constexpr int kAccess = 2;
    static constexpr int kGroups = 5;
    // With two fields under one number, RecordFields::assign() tells them apart by the value's
    // type, while copy() takes both when its filter lets 8 through.
    static constexpr int kValid = 8; // the int32 of number 8; the string is the job filter
    static constexpr int kLastUpdate = 9;
};

} // namespace vornfarm
