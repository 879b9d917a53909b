// The record factory: every class a message may carry as content, by wire class id.
#include "VnAccess.h"
#include "VnAdminOrder.h"
#include "VnAdminResult.h"
#include "VnAssignment.h"
#include "VnCallback.h"
#include "VnCallbackId.h"
#include "VnCommand.h"
#include "VnConfigList.h"
#include "VnDataTable.h"
#include "VnDbField.h"
#include "VnDomain.h"
#include "VnDuty.h"
#include "VnError.h"
#include "VnEvent.h"
#include "VnFile.h"
#include "VnFilter.h"
#include "VnHistory.h"
#include "VnHost.h"
#include "VnHostStats.h"
#include "VnHostname.h"
#include "VnIntro.h"
#include "VnJob.h"
#include "VnJobId.h"
#include "VnLog.h"
#include "VnMacAddress.h"
#include "VnBumpCommand.h"
#include "VnMessage.h"
#include "VnQuery.h"
#include "VnModifyCommand.h"
#include "VnOldError.h"
#include "VnOperation.h"
#include "VnOption.h"
#include "VnOrder.h"
#include "VnPost.h"
#include "VnPreference.h"
#include "VnProperty.h"
#include "VnPropertyHash.h"
#include "VnReport.h"
#include "VnRequest.h"
#include "VnRequests.h"
#include "VnReservation.h"
#include "VnResource.h"
#include "VnResult.h"
#include "VnStatusTally.h"
#include "VnStringHash.h"
#include "VnStringList.h"
#include "VnSubjob.h"
#include "VnSubscription.h"
#include "VnSupe.h"
#include "VnSync.h"
#include "VnTime.h"
#include "VnValue.h"
#include "VnVariable.h"
#include "VnVariableId.h"
#include "VnWork.h"
#include "VnWorkId.h"

#include "VnDebug.h"

namespace {

// Pairs a wire class id with the function that makes an empty record of that class, so a number
// read from a message can pick a C++ type at run time.
struct FactoryEntry
{
    int32_t classId;
    VnPack* (*create)();
};

// Gives each type a function with the same signature, which lets one table hold them all. T needs
// a default constructor and must derive from VnPack; the caller owns the new object.
template<class T>
VnPack* createRecord()
{
    return new T;
}

// The id in each row is written by hand and must equal the one the class declares, as 62 does for
// VnDomain and 17 for VnEventList. The compiler does not compare them, and a wrong id would build
// another type than the sender meant. A class absent from the table cannot be created by id:
// VnDutyList is present with 45, but VnDuty itself, 44, is not.
const FactoryEntry kFactory[] = {
    {1, createRecord<VnJob>},
    {4, createRecord<VnSubjob>},
    {5, createRecord<VnJobList>},
    {9, createRecord<VnHost>},
    {11, createRecord<VnResourceList>},
    {12, createRecord<VnHostList>},
    {14, createRecord<VnWork>},
    {15, createRecord<VnWorkList>},
    {16, createRecord<VnEvent>},
    {17, createRecord<VnEventList>},
    {18, createRecord<VnJobIdList>},
    {19, createRecord<VnJobId>},
    {21, createRecord<VnFilterList>},
    {24, createRecord<VnQuery>},
    {25, createRecord<VnAssignment>},
    {26, createRecord<VnAssignmentList>},
    {28, createRecord<VnReservationList>},
    {30, createRecord<VnCommand>},
    {32, createRecord<VnStatusTally>},
    {33, createRecord<VnTime>},
    {34, createRecord<VnHistory>},
    {35, createRecord<VnHistoryList>},
    {36, createRecord<VnLog>},
    {37, createRecord<VnLogList>},
    {38, createRecord<VnDataTable>},
    {39, createRecord<VnDataTableList>},
    {43, createRecord<VnReport>},
    {45, createRecord<VnDutyList>},
    {47, createRecord<VnCallbackList>},
    {48, createRecord<VnModifyCommand>},
    {50, createRecord<VnConfig>},
    {51, createRecord<VnConfigList>},
    {52, createRecord<VnOldError>},
    {54, createRecord<VnOptionList>},
    {55, createRecord<VnStringList>},
    {56, createRecord<VnStringHash>},
    {59, createRecord<VnWorkId>},
    {60, createRecord<VnWorkIdList>},
    {62, createRecord<VnDomain>},
    {63, createRecord<VnHostname>},
    {64, createRecord<VnHostnameList>},
    {67, createRecord<VnResourceHash>},
    {69, createRecord<VnBumpCommand>},
    {91, createRecord<VnPropertyList>},
    {92, createRecord<VnPropertyHash>},
    {93, createRecord<VnRequest>},
    {94, createRecord<VnRequestList>},
    {95, createRecord<VnAccess>},
    {96, createRecord<VnAccessList>},
    {105, createRecord<VnFile>},
    {119, createRecord<VnFileList>},
    {120, createRecord<VnVariable>},
    {121, createRecord<VnVariableList>},
    {130, createRecord<VnVariableId>},
    {132, createRecord<VnOperation>},
    {133, createRecord<VnPost>},
    {134, createRecord<VnPostList>},
    {152, createRecord<VnSubscription>},
    {153, createRecord<VnSubscriptionList>},
    {155, createRecord<VnMacAddress>},
    {169, createRecord<VnOrder>},
    {170, createRecord<VnIntro>},
    {171, createRecord<VnSync>},
    {172, createRecord<VnSupe>},
    {173, createRecord<VnSupeList>},
    {175, createRecord<VnError>},
    {176, createRecord<VnIntHash>},
    {181, createRecord<VnHostStats>},
    {188, createRecord<VnResult>},
    {189, createRecord<VnAdminOrder>},
    {190, createRecord<VnAdminResult>},
    {197, createRecord<VnCallbackId>},
    {198, createRecord<VnCallbackIdList>},
    {200, createRecord<VnValue>},
    {201, createRecord<VnDbField>},
    {202, createRecord<VnDbRow>},
    {203, createRecord<VnDbRows>},
    {204, createRecord<VnPreference>},
};

const FactoryEntry* findEntry(int32_t classId)
{
    // The first match wins, so a second row with the same id would never be used. The returned
    // pointer refers to the constant table and stays valid.
    for (const FactoryEntry& entry : kFactory) {
        if (entry.classId == classId)
            return &entry;
    }
    return nullptr;
}

} // namespace

// True for exactly the ids that createByClassId() can build, as both ask findEntry().
bool VnMessage::isRegisteredClassId(int32_t classId)
{
    return findEntry(classId) != nullptr;
}

// The new record holds only its default values and belongs to the caller, who must be ready for
// null when the id is unknown; in that case the id also goes to VnDebug.
VnPack* VnMessage::createByClassId(int32_t classId)
{
    if (const FactoryEntry* entry = findEntry(classId))
        return entry->create();
    VnString line("trying to decode unregistered class: ");
    line += int(classId);
    VnDebug::line(line);
    return nullptr;
}

void VnMessage::deleteContent()
{
    if (!m_content)
        return;
    // Only content whose id is in the table is deleted. Taking a row out therefore also changes
    // what happens here to content of that class: it is no longer deleted, only reported with its
    // id.
    if (isRegisteredClassId(m_content->classId())) {
        delete m_content;
    } else {
        VnString line("ERROR: possible memory leak in message module; content-type[");
        line += m_content->classId();
        line += "]";
        VnDebug::line(line);
    }
    // Cleared in both branches, so a second call returns at the first check and cannot delete
    // twice.
    m_content = nullptr;
}
