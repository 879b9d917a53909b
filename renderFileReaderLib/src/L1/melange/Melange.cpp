/*
 * Holds the one process-wide set of host hooks and the default behaviour of nodes, node data and
 * lists. Since newObject, deleteObject and freeMemory get their memory through these hooks, the
 * hooks must be registered before the first such call. A DataNode owns its data and releases it
 * before destroying it.
 */
#include "melange/Melange.h"

namespace melange {

namespace {

HostHooks& registeredHooks()
{
    static HostHooks hooks;
    return hooks;
}

bool& registered()
{
    static bool done = false;
    return done;
}

} // namespace

void registerHostHooks(const HostHooks& hooks)
{
    registeredHooks() = hooks;
    registered() = true;
}

bool hostHooksRegistered()
{
    return registered();
}

const HostHooks& hostHooks()
{
    return registeredHooks();
}

const BaseContainer::Value* BaseContainer::find(Int32 id) const
{
    const auto found = m_values.find(id);
    return found == m_values.end() ? nullptr : &found->second;
}

void BaseContainer::copyValue(Int32 id, const BaseContainer& from)
{
    // An id the source lacks is erased here too, so the two also agree on what is unset.
    if (const Value* value = from.find(id))
        m_values[id] = *value;
    else
        m_values.erase(id);
}

GeListNode::GeListNode(Int32 type, Bool hasContainer)
    : m_type(type)
    , m_hasContainer(hasContainer)
{
}

GeListNode::~GeListNode() = default;

HyperFile::~HyperFile() = default;

NodeData::~NodeData() = default;

Bool NodeData::write(GeListNode*, HyperFile*)
{
    return true;
}

Bool NodeData::copyTo(NodeData*, GeListNode*, GeListNode*)
{
    return true;
}

Bool NodeData::initialise(GeListNode*)
{
    return true;
}

void NodeData::release(GeListNode*) {}

Bool NodeData::read(GeListNode*, HyperFile*, Int32)
{
    return true;
}

DataNode::~DataNode()
{
    // The data gets its release call while this node's container still exists.
    if (m_data)
        m_data->release(this);
    deleteObject(m_data);
}

void DataNode::attachData(NodeData* data)
{
    // Attaching the same data again must not destroy it.
    if (m_data == data)
        return;
    if (m_data)
        m_data->release(this);
    deleteObject(m_data);
    m_data = data;
}

RootList::~RootList() = default;

GeListNode* RootList::allocElement(Int32)
{
    return nullptr;
}

GeListNode* RootObject::allocElement(Int32 type)
{
    BaseObject* object = newObject<BaseObject>(type);
    if (!object)
        return nullptr;
    // The known flag is not looked at: without data the object is still returned, just bare.
    Bool known = false;
    if (hostHooks().objectData)
        object->attachData(hostHooks().objectData(type, known));
    return object;
}

} // namespace melange
