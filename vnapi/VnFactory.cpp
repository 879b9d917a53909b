// The record factory: every class a message may carry as content, by wire class id.
#include "VnMessage.h"
#include "VnStringHash.h"
#include "VnStringList.h"

#include <iostream>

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
    {55, createRecord<VnStringList>},
    {56, createRecord<VnStringHash>},
    {155, createRecord<VnMacAddress>},
    {176, createRecord<VnIntHash>},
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
    std::cout << "trying to decode unregistered class: " << classId << std::endl;
    return nullptr;
}

void VnMessage::deleteContent()
{
    if (!m_content)
        return;
    if (isRegisteredClassId(m_content->classId()))
        delete m_content;
    else
        std::cout << "ERROR: possible memory leak in message module; content-type["
                  << m_content->classId() << "]" << std::endl;
    m_content = nullptr;
}
