#pragma once

// The Cinema 4D exchange library as its host sees it: the node-data and element classes the host
// derives from, the hyper file its node data is read from and written to, the tag container, and
// the registration of the host's hooks. A build with the real library puts it behind these
// classes; this project builds none, so the bases below give the library's default answers.

#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <variant>

namespace melange {

using Int32 = std::int32_t;
using Int64 = std::int64_t;
using UInt64 = std::uint64_t;
using Float32 = float;
using Bool = bool;
using String = std::string;

class BaseDocument;
class NodeData;
class RootObject;
class RootLayer;
class RootMaterial;
class RootRenderData;
class RootViewPanel;

// What the library calls back into its host. Each hook is set by the host before anything is
// loaded (registerHostHooks).
struct HostHooks
{
    void* (*allocZeroed)(UInt64 size) = nullptr;
    void* (*alloc)(UInt64 size) = nullptr;
    void (*freeAndNull)(void** block) = nullptr;
    NodeData* (*objectData)(Int32 type, Bool& known) = nullptr;
    NodeData* (*tagData)(Int32 type, Bool& known) = nullptr;
    NodeData* (*shaderData)(Int32 type, Bool& known) = nullptr;
    RootObject* (*newRootObject)() = nullptr;
    RootLayer* (*newRootLayer)() = nullptr;
    RootMaterial* (*newRootMaterial)() = nullptr;
    RootRenderData* (*newRootRenderData)() = nullptr;
    RootViewPanel* (*newRootViewPanel)() = nullptr;
    void (*writerInfo)(Int32& applicationId, String& name) = nullptr;
    Bool (*exportScene)(BaseDocument* document) = nullptr;
};

void registerHostHooks(const HostHooks& hooks);
bool hostHooksRegistered();
// The registered hooks (all null before registration).
const HostHooks& hostHooks();

// Releases a block of the host's heap and nulls the pointer.
template<typename T> void freeMemory(T*& block)
{
    void* untyped = const_cast<void*>(static_cast<const void*>(block));
    hostHooks().freeAndNull(&untyped);
    block = nullptr;
}

// Library objects live on the host's heap: allocated through the plain allocation hook,
// destroyed through their destructor followed by the free-and-null hook. Null when the
// allocation fails.
template<typename T, typename... Args> T* newObject(Args&&... args)
{
    void* block = hostHooks().alloc(sizeof(T));
    if (!block)
        return nullptr;
    return new (block) T(std::forward<Args>(args)...);
}

template<typename T> void deleteObject(T*& object)
{
    if (!object)
        return;
    void* block = dynamic_cast<void*>(object); // the whole object, whatever base we hold
    object->~T();
    hostHooks().freeAndNull(&block);
    object = nullptr;
}

// An element's parameters by id.
class BaseContainer
{
public:
    using Value = std::variant<Bool, Int32, double, String>;

    void setBool(Int32 id, Bool value) { m_values[id] = value; }
    void setInt32(Int32 id, Int32 value) { m_values[id] = value; }
    // Null when the id holds no value.
    const Value* find(Int32 id) const;
    void copyValue(Int32 id, const BaseContainer& from);

private:
    std::map<Int32, Value> m_values;
};

// An element of a document (object, tag, material, layer ...) with its type id and parameters.
class GeListNode
{
public:
    explicit GeListNode(Int32 type, Bool hasContainer = true);
    virtual ~GeListNode();
    GeListNode(const GeListNode&) = delete;
    GeListNode& operator=(const GeListNode&) = delete;

    Int32 type() const { return m_type; }
    // Null for an element without parameters.
    BaseContainer* container() { return m_hasContainer ? &m_container : nullptr; }
    // The library's generic type query: the element's own type.
    virtual Bool isInstanceOf(Int32 type) const { return type == m_type; }

private:
    Int32 m_type;
    Bool m_hasContainer;
    BaseContainer m_container;
};

// A serialised element's data, in the library's versioned format.
class HyperFile
{
public:
    virtual ~HyperFile();
    virtual Int32 fileVersion() const = 0;
    // Bytes not yet read.
    virtual Int64 bytesLeft() const = 0;
    virtual Bool readInt32(Int32* value) = 0;
    virtual Bool readFloat32(Float32* value) = 0;
    // `count` floats, the i-th at `base` + i * `step` bytes.
    virtual Bool readFloat32Array(void* base, Int32 step, Int32 count) = 0;
    virtual Bool writeInt32(Int32 value) = 0;
    virtual Bool writeFloat32(Float32 value) = 0;
    virtual Bool writeFloat32Array(const void* base, Int32 step, Int32 count) = 0;
};

// What the library keeps of an object, tag or shader beyond its parameters.
class NodeData
{
public:
    NodeData() = default;
    virtual ~NodeData();
    NodeData(const NodeData&) = delete;
    NodeData& operator=(const NodeData&) = delete;

    virtual Bool write(GeListNode* node, HyperFile* file);
    virtual Bool copyTo(NodeData* destination, GeListNode* sourceNode, GeListNode* destinationNode);
    virtual Bool initialise(GeListNode* node);
    virtual void release(GeListNode* node);
    virtual Bool read(GeListNode* node, HyperFile* file, Int32 level);
};

class PointObjectData : public NodeData
{
};
class PolygonObjectData : public PointObjectData
{
};
class CameraObjectData : public NodeData
{
};
class LightObjectData : public NodeData
{
};
class LodObjectData : public NodeData
{
};
class VolumeBuilderData : public NodeData
{
};
class InstanceObjectData : public NodeData
{
};
class SkyShaderObjectData : public NodeData
{
};
class CAJointObjectData : public NodeData
{
};
class CASkinObjectData : public NodeData
{
};
class CAMeshDeformerObjectData : public NodeData
{
};
// Data kinds the library implements itself.
class CloudGroupData : public NodeData
{
};
class CloudData : public NodeData
{
};
class PointGenerator : public NodeData
{
};
class MoGraphFractureVoronoiObject : public NodeData
{
};
class VolumeGroupData : public NodeData
{
};
class GvExpressionData : public NodeData
{
};
class HairLightTagData : public NodeData
{
};
class WeightTagData : public NodeData
{
};
class VariationShaderData : public NodeData
{
};

// An element that owns node data (an object or a tag).
class DataNode : public GeListNode
{
public:
    using GeListNode::GeListNode;
    ~DataNode() override;

    NodeData* data() const { return m_data; }
    // Takes the data over; it is destroyed with the element.
    void attachData(NodeData* data);

private:
    NodeData* m_data = nullptr;
};

class BaseObject : public DataNode
{
public:
    using DataNode::DataNode;
};
class SplineObject : public BaseObject
{
public:
    using BaseObject::BaseObject;
};
class BaseTag : public DataNode
{
public:
    using DataNode::DataNode;
};

// Type ids of the library's own element classes.
constexpr Int32 layerType = 100;
constexpr Int32 renderDataType = 110;

class LayerObject : public GeListNode
{
public:
    LayerObject()
        : GeListNode(layerType)
    {
    }
};
class BaseMaterial : public GeListNode
{
public:
    using GeListNode::GeListNode;
};
class Material : public BaseMaterial
{
public:
    using BaseMaterial::BaseMaterial;
};
class RenderData : public GeListNode
{
public:
    RenderData()
        : GeListNode(renderDataType)
    {
    }
};

// The document's lists; the library asks a list for each new element it reads into it.
class RootList
{
public:
    virtual ~RootList();
    // The element type id matters to the object and material lists only. Null when the list
    // holds no elements of its own or the allocation fails.
    virtual GeListNode* allocElement(Int32 type);
};

class RootObject : public RootList
{
public:
    // The library's own object creation: an object with the data the host gives for its type.
    GeListNode* allocElement(Int32 type) override;
};
class RootLayer : public RootList
{
};
class RootMaterial : public RootList
{
};
class RootRenderData : public RootList
{
};
class RootViewPanel : public RootList
{
};

} // namespace melange
