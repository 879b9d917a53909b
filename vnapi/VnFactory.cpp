// The record factory: every class a message may carry as content, by wire class id.
#include "VnCallback.h"
#include "VnCallbackId.h"
#include "VnConfig.h"
#include "VnDomain.h"
#include "VnError.h"
#include "VnFile.h"
#include "VnHost.h"
#include "VnHostname.h"
#include "VnIntro.h"
#include "VnJob.h"
#include "VnMessage.h"
#include "VnOldError.h"
#include "VnQuery.h"
#include "VnStatusTally.h"
#include "VnStringHash.h"
#include "VnStringList.h"
#include "VnSubjob.h"
#include "VnTime.h"
#include "VnVariable.h"
#include "VnWork.h"
#include "VnWorkId.h"

#include "VnDebug.h"

namespace {

struct FactoryEntry
{
    int32_t classId;
    VnPack* (*create)();
};

template<class T>
VnPack* createRecord()
{
    return new T;
}

const FactoryEntry kFactory[] = {
    {1, createRecord<VnJob>},
    {4, createRecord<VnSubjob>},
    {5, createRecord<VnJobList>},
    {9, createRecord<VnHost>},
    {12, createRecord<VnHostList>},
    {14, createRecord<VnWork>},
    {15, createRecord<VnWorkList>},
    {24, createRecord<VnQuery>},
    {32, createRecord<VnStatusTally>},
    {33, createRecord<VnTime>},
    {47, createRecord<VnCallbackList>},
    {50, createRecord<VnConfig>},
    {52, createRecord<VnOldError>},
    {55, createRecord<VnStringList>},
    {56, createRecord<VnStringHash>},
    {59, createRecord<VnWorkId>},
    {60, createRecord<VnWorkIdList>},
    {62, createRecord<VnDomain>},
    {63, createRecord<VnHostname>},
    {64, createRecord<VnHostnameList>},
    {105, createRecord<VnFile>},
    {120, createRecord<VnVariable>},
    {121, createRecord<VnVariableList>},
    {155, createRecord<VnMacAddress>},
    {170, createRecord<VnIntro>},
    {175, createRecord<VnError>},
    {176, createRecord<VnIntHash>},
    {197, createRecord<VnCallbackId>},
    {198, createRecord<VnCallbackIdList>},
};

const FactoryEntry* findEntry(int32_t classId)
{
    for (const FactoryEntry& entry : kFactory) {
        if (entry.classId == classId)
            return &entry;
    }
    return nullptr;
}

} // namespace

bool VnMessage::isRegisteredClassId(int32_t classId)
{
    return findEntry(classId) != nullptr;
}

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
    if (isRegisteredClassId(m_content->classId())) {
        delete m_content;
    } else {
        VnString line("ERROR: possible memory leak in message module; content-type[");
        line += m_content->classId();
        line += "]";
        VnDebug::line(line);
    }
    m_content = nullptr;
}
