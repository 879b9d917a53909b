#pragma once

namespace vornfarm {

// Field numbers of the wire records whose fields the farm sets through RecordFields.

struct JobNumbers
{
    static constexpr int kUser = 5;
    static constexpr int kName = 8;
    static constexpr int kTodo = 20;
    static constexpr int kEnv = 29;
    static constexpr int kReservations = 30;
    static constexpr int kTimeStart = 39;
};

struct SubjobNumbers
{
    static constexpr int kId = 1;
    static constexpr int kPid = 2;
    static constexpr int kHost = 3;
    static constexpr int kStatus = 4;
    static constexpr int kAddress = 5;
    static constexpr int kLastUpdate = 6;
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
    static constexpr int kPid = 6;
    static constexpr int kId = 8;
    static constexpr int kRetry = 10;
    static constexpr int kLastUpdate = 14;
    static constexpr int kTimeStart = 16;
    static constexpr int kTimeComplete = 17;
};

struct CallbackNumbers
{
    static constexpr int kId = 1;
    static constexpr int kPid = 10;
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
    static constexpr int kValid = 8; // the int32 of number 8; the string is the job filter
    static constexpr int kLastUpdate = 9;
};

} // namespace vornfarm
