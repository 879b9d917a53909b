#pragma once

// The host side of the Cinema 4D exchange library: memory, the element and data factories a
// load calls, and the services only writing would reach. The print operations of a scene walk
// are left out: the program never walks a loaded scene.

#include "melange/Melange.h"

namespace renderfile::pack {

// Registers the hooks below with the library; safe to call again.
void registerMelangeHostHooks();
// The hooks, as registered.
melange::HostHooks melangeHostHooks();

} // namespace renderfile::pack

namespace melange {

class AlienNullObjectData : public NodeData
{
};
class AlienForegroundObjectData : public NodeData
{
};
class AlienBackgroundObjectData : public NodeData
{
};
class AlienFloorObjectData : public NodeData
{
};
class AlienSkyObjectData : public NodeData
{
};
class AlienEnvironmentObjectData : public NodeData
{
};
class AlienXRefObjectData : public NodeData
{
};
class AlienBoolObjectData : public NodeData
{
};
class AlienExtrudeObjectData : public NodeData
{
};

// Data that keeps the object type it was made for.
class AlienTypedObjectData : public NodeData
{
public:
    explicit AlienTypedObjectData(Int32 objectType)
        : m_objectType(objectType)
    {
    }
    Int32 objectType() const { return m_objectType; }

private:
    Int32 m_objectType;
};
class AlienDeformerObjectData : public AlienTypedObjectData
{
public:
    using AlienTypedObjectData::AlienTypedObjectData;
};
class AlienPrimitiveObjectData : public AlienTypedObjectData
{
public:
    using AlienTypedObjectData::AlienTypedObjectData;
};

class AlienFFDObjectData : public PointObjectData
{
};
class AlienPolygonObjectData : public PolygonObjectData
{
};
class AlienCameraObjectData : public CameraObjectData
{
};
class AlienLightObjectData : public LightObjectData
{
};
class AlienLodObjectData : public LodObjectData
{
};
class AlienVolumeBuilderData : public VolumeBuilderData
{
};
class AlienInstanceObjectData : public InstanceObjectData
{
};
class AlienSkyShaderObjectData : public SkyShaderObjectData
{
};
class AlienCAJointObjectData : public CAJointObjectData
{
};
class AlienCASkinObjectData : public CASkinObjectData
{
};
class AlienCAMeshDeformerObjectData : public CAMeshDeformerObjectData
{
};

class AlienRootObject : public RootObject
{
public:
    // Splines (5101, 5137) get point data; everything else the library makes itself.
    GeListNode* allocElement(Int32 type) override;
};
class AlienRootLayer : public RootLayer
{
public:
    GeListNode* allocElement(Int32 type) override;
};
class AlienRootMaterial : public RootMaterial
{
public:
    GeListNode* allocElement(Int32 type) override;
};
class AlienRootRenderData : public RootRenderData
{
public:
    GeListNode* allocElement(Int32 type) override;
};

class AlienLayer : public LayerObject
{
public:
    Bool isInstanceOf(Int32 type) const override;
};
class AlienMaterial : public Material
{
public:
    using Material::Material;
    Bool isInstanceOf(Int32 type) const override;
};
class AlienBaseMaterial : public BaseMaterial
{
public:
    using BaseMaterial::BaseMaterial;
    Bool isInstanceOf(Int32 type) const override;
};
class AlienRenderData : public RenderData
{
public:
    Bool isInstanceOf(Int32 type) const override;
};
class AlienSplineObject : public SplineObject
{
public:
    using SplineObject::SplineObject;
    Bool isInstanceOf(Int32 type) const override;
};

// The point and polygon weights of a weight tag (tag type 1007579).
class HNWeightTagData : public NodeData
{
public:
    struct PolygonWeights
    {
        Float32 weights[4];
    };

    // The tag parameters initialise sets.
    static constexpr Int32 firstParameter = 1100;
    static constexpr Int32 secondParameter = 1101;
    static constexpr Int32 flagParameter = 1102;
    // Files of this version and older hold the weights value by value.
    static constexpr Int32 lastValueByValueVersion = 11924;

    ~HNWeightTagData() override;

    Bool write(GeListNode* node, HyperFile* file) override;
    Bool copyTo(NodeData* destination, GeListNode* sourceNode,
                GeListNode* destinationNode) override;
    Bool initialise(GeListNode* node) override;
    void release(GeListNode* node) override;
    Bool read(GeListNode* node, HyperFile* file, Int32 level) override;

    Int32 pointCount() const { return m_pointCount; }
    Int32 polygonCount() const { return m_polygonCount; }
    const Float32* pointWeights() const { return m_pointWeights; }
    const PolygonWeights* polygonWeights() const { return m_polygonWeights; }

private:
    void releaseArrays();

    Int32 m_pointCount = 0;
    Int32 m_polygonCount = 0;
    Float32* m_pointWeights = nullptr;
    PolygonWeights* m_polygonWeights = nullptr;
    unsigned char m_flag = 0;
};

} // namespace melange
