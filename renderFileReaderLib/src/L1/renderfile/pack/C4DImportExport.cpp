/*
 * Supplies the host's side of the library: heap functions, factories that pick node data by type
 * id, lists that create the host's own elements, and the storage of a weight tag.
 * registerMelangeHostHooks places these functions in the hook table, after which newObject,
 * deleteObject and freeMemory work on the heap defined here. The root list builds an object and
 * attaches its data before handing it out. The weight tag keeps two arrays with their counts, and
 * its read, write and copyTo handle both together.
 */
#include "renderfile/pack/C4DImportExport.h"

#include <cstdlib>
#include <cstring>

namespace melange {

namespace {

constexpr Int32 splineType = 5101;
constexpr Int32 splineBaseTypes[] = {5155, 5156};
constexpr Int32 splineLikeType = 5137;
constexpr Int32 materialBaseType = 5702;
constexpr Int32 baseMaterialType = 5705;

void* allocZeroed(UInt64 size)
{
    // A request for 0 bytes may yield null from the C library, which would look like a failed
    // allocation; asking for one byte keeps null for real failures.
    return std::calloc(1, size ? size : 1);
}

void* allocPlain(UInt64 size)
{
    return std::malloc(size ? size : 1);
}

void freeAndNull(void** block)
{
    if (!block)
        return;
    // Freeing null is harmless, so a second call on the same pointer does nothing.
    std::free(*block);
    *block = nullptr;
}

// Null alone is ambiguous: an unlisted type and a failed allocation both give it, but only the
// unlisted type leaves known false.
NodeData* objectData(Int32 type, Bool& known)
{
    known = true;
    switch (type) {
    case 5100:
        return newObject<AlienPolygonObjectData>();
    case 5102:
        return newObject<AlienLightObjectData>();
    case 5103:
        return newObject<AlienCameraObjectData>();
    case 5104:
        return newObject<AlienFloorObjectData>();
    case 5105:
        return newObject<AlienSkyObjectData>();
    case 5106:
        return newObject<AlienEnvironmentObjectData>();
    case 5108:
        return newObject<AlienFFDObjectData>();
    case 5113:
    case 5123:
    case 5128:
    case 5129:
    case 5131:
    case 5133:
    case 5134:
    case 5145:
    case 5146:
    case 5147:
    case 5148:
    case 5149:
    case 1001003:
    case 1001253:
    case 1002603:
    case 1008796:
    case 1008982:
        // One class serves all these ids, so the id is passed on to the constructor.
        return newObject<AlienDeformerObjectData>(type);
    case 5116:
        return newObject<AlienExtrudeObjectData>();
    case 5121:
        return newObject<AlienForegroundObjectData>();
    case 5122:
        return newObject<AlienBackgroundObjectData>();
    case 5126:
        return newObject<AlienInstanceObjectData>();
    case 5140:
        return newObject<AlienNullObjectData>();
    case 1010865:
        return newObject<AlienBoolObjectData>();
    case 1011146:
        return newObject<AlienSkyShaderObjectData>();
    case 1011194:
        return newObject<CloudGroupData>();
    case 1011196:
        return newObject<CloudData>();
    case 1019362:
        return newObject<AlienCAJointObjectData>();
    case 1019363:
        return newObject<AlienCASkinObjectData>();
    case 1024543:
        return newObject<AlienCAMeshDeformerObjectData>();
    case 1025766:
        return newObject<AlienXRefObjectData>();
    case 1036448:
        return newObject<PointGenerator>();
    case 1036557:
        return newObject<MoGraphFractureVoronoiObject>();
    case 1039859:
        return newObject<AlienVolumeBuilderData>();
    case 1039867:
        return newObject<VolumeGroupData>();
    case 431000174:
        return newObject<AlienLodObjectData>();
    default:
        break;
    }
    // Both bounds are included: 5159 and 5174 get primitive data, while 5158 and 5175 fall through
    // as unknown.
    if (type >= 5159 && type <= 5174)
        return newObject<AlienPrimitiveObjectData>(type);
    known = false;
    return nullptr;
}

NodeData* tagData(Int32 type, Bool& known)
{
    known = true;
    switch (type) {
    case 1001149:
        return newObject<GvExpressionData>();
    case 1007579:
        return newObject<HNWeightTagData>();
    case 1017874:
        return newObject<HairLightTagData>();
    case 1019365:
        return newObject<WeightTagData>();
    default:
        known = false;
        return nullptr;
    }
}

NodeData* shaderData(Int32 type, Bool& known)
{
    // Set from the type alone, so known stays true when the allocation below fails.
    known = type == 1033825;
    return known ? newObject<VariationShaderData>() : nullptr;
}

RootObject* newRootObject()
{
    return newObject<AlienRootObject>();
}

RootLayer* newRootLayer()
{
    return newObject<AlienRootLayer>();
}

RootMaterial* newRootMaterial()
{
    return newObject<AlienRootMaterial>();
}

RootRenderData* newRootRenderData()
{
    return newObject<AlienRootRenderData>();
}

RootViewPanel* newRootViewPanel()
{
    // View panels have no host class; the library's plain list answers null for every element
    // asked of it.
    return newObject<RootViewPanel>();
}

void writerInfo(Int32& applicationId, String& name)
{
    applicationId = 0;
    name = "Commandline Example";
}

// There is no host scene to export.
Bool exportScene(BaseDocument*)
{
    return false;
}

// Bytes of `count` items of `itemSize`; false for a negative count or an overflow.
bool byteCount(Int32 count, UInt64 itemSize, UInt64& bytes)
{
    // Must come before the cast, which would turn -1 into a huge unsigned count.
    if (count < 0)
        return false;
    // The builtin answers true on overflow, hence the negation. Three 4-byte items give 12 bytes.
    return !__builtin_mul_overflow(static_cast<UInt64>(count), itemSize, &bytes);
}

// A copy of `count` items of `source` (zero-filled when there is no source); null when the
// allocation fails.
template<typename T> T* copyOf(const T* source, Int32 count)
{
    // The copy is bytewise, so T must be trivially copyable. The caller owns the block and
    // releases it with freeMemory.
    UInt64 bytes = 0;
    if (!byteCount(count, sizeof(T), bytes))
        return nullptr;
    void* block = source ? hostHooks().alloc(bytes) : hostHooks().allocZeroed(bytes);
    if (block && source)
        std::memcpy(block, source, bytes);
    return static_cast<T*>(block);
}

// The materials know no generic query: their own type, the material base and 0.
bool isMaterialType(Int32 type, Int32 ownType)
{
    return type == ownType || type == materialBaseType || type == 0;
}

} // namespace

GeListNode* AlienRootObject::allocElement(Int32 type)
{
    // Only these two ids need the host's spline class; the library's own creation handles the
    // others, with data from objectData.
    if (type != splineType && type != splineLikeType)
        return RootObject::allocElement(type);
    AlienSplineObject* spline = newObject<AlienSplineObject>(type);
    if (!spline)
        return nullptr;
    PointObjectData* points = newObject<PointObjectData>();
    if (!points) {
        // The spline is not yet in anybody's hands, so it has to be destroyed here or it would
        // leak.
        deleteObject(spline);
        return nullptr;
    }
    // From here the spline owns the points and destroys them with itself.
    spline->attachData(points);
    return spline;
}

GeListNode* AlienRootLayer::allocElement(Int32)
{
    return newObject<AlienLayer>();
}

GeListNode* AlienRootMaterial::allocElement(Int32 type)
{
    // Every id other than 5705 becomes an AlienMaterial that carries the id it was asked for.
    if (type == baseMaterialType)
        return newObject<AlienBaseMaterial>(baseMaterialType);
    return newObject<AlienMaterial>(type);
}

GeListNode* AlienRootRenderData::allocElement(Int32)
{
    return newObject<AlienRenderData>();
}

Bool AlienLayer::isInstanceOf(Int32 type) const
{
    return LayerObject::isInstanceOf(type);
}

Bool AlienMaterial::isInstanceOf(Int32 type) const
{
    // A material of type 5705, for example, answers true to 5705, 5702 and 0.
    return isMaterialType(type, this->type());
}

Bool AlienBaseMaterial::isInstanceOf(Int32 type) const
{
    return isMaterialType(type, this->type());
}

Bool AlienRenderData::isInstanceOf(Int32 type) const
{
    return RenderData::isInstanceOf(type);
}

Bool AlienSplineObject::isInstanceOf(Int32 type) const
{
    // An object created as 5137 therefore answers true to 5101, 5155 and 5156, and through the
    // base class to 5137 itself.
    if (type == splineType || type == splineBaseTypes[0] || type == splineBaseTypes[1])
        return true;
    return SplineObject::isInstanceOf(type);
}

HNWeightTagData::~HNWeightTagData()
{
    // Covers a tag destroyed without a release call; after one, the pointers are null and this
    // changes nothing.
    releaseArrays();
}

// Pointers and counts are reset together, which keeps a count above 0 from outliving its array and
// lets this run any number of times.
void HNWeightTagData::releaseArrays()
{
    freeMemory(m_pointWeights);
    freeMemory(m_polygonWeights);
    m_pointCount = 0;
    m_polygonCount = 0;
}

Bool HNWeightTagData::write(GeListNode*, HyperFile* file)
{
    if (!file)
        return false;
    // A count whose array is missing goes out as 0, so the header never announces weights that do
    // not follow.
    const Int32 points = m_pointWeights ? m_pointCount : 0;
    const Int32 polygons = m_polygonWeights ? m_polygonCount : 0;
    // A failed write is reported: a document saved with half a tag would not read back.
    bool written = file->writeInt32(points) && file->writeInt32(polygons);
    if (written && points > 0)
        written = file->writeFloat32Array(m_pointWeights, sizeof(Float32), points);
    // Each pass writes one corner of all polygons, stepping by the whole struct: with two
    // polygons, pass 0 writes corner 0 of the first, then corner 0 of the second. The array branch
    // of read relies on this order.
    for (int corner = 0; written && polygons > 0 && corner < 4; ++corner)
        written = file->writeFloat32Array(&m_polygonWeights[0].weights[corner],
                                          sizeof(PolygonWeights), polygons);
    return written;
}

Bool HNWeightTagData::copyTo(NodeData* destination, GeListNode* sourceNode,
                             GeListNode* destinationNode)
{
    // Without this, releasing the target's arrays below would destroy the source.
    if (destination == this)
        return true;
    // Gives null for a null destination as well as for data of another class.
    auto* target = dynamic_cast<HNWeightTagData*>(destination);
    if (!target)
        return false;
    BaseContainer* from = sourceNode ? sourceNode->container() : nullptr;
    BaseContainer* to = destinationNode ? destinationNode->container() : nullptr;
    // Parameters are copied only when both nodes have a container; lacking one is not a failure,
    // and the weights are still copied.
    if (from && to) {
        for (Int32 id : {firstParameter, secondParameter, flagParameter})
            to->copyValue(id, *from);
    }
    target->releaseArrays();
    if (m_pointCount > 0) {
        target->m_pointWeights = copyOf(m_pointWeights, m_pointCount);
        if (!target->m_pointWeights)
            return false;
        // Set only once the array exists, so a failed copy leaves pointer and count in agreement.
        // If the polygon copy fails later, the target keeps the point weights it already has.
        target->m_pointCount = m_pointCount;
    }
    if (m_polygonCount > 0) {
        target->m_polygonWeights = copyOf(m_polygonWeights, m_polygonCount);
        if (!target->m_polygonWeights)
            return false;
        target->m_polygonCount = m_polygonCount;
    }
    return true;
}

Bool HNWeightTagData::initialise(GeListNode* node)
{
    // Without a container the call fails before anything changes, so existing arrays stay.
    BaseContainer* parameters = node ? node->container() : nullptr;
    if (!parameters)
        return false;
    parameters->setInt32(firstParameter, 2);
    parameters->setInt32(secondParameter, 3);
    parameters->setBool(flagParameter, false);
    releaseArrays();
    return true;
}

void HNWeightTagData::release(GeListNode*)
{
    releaseArrays();
}

Bool HNWeightTagData::read(GeListNode*, HyperFile* file, Int32)
{
    if (!file)
        return false;
    Int32 points = 0;
    Int32 polygons = 0;
    if (!file->readInt32(&points) || !file->readInt32(&polygons))
        return false;
    // Counts come from the file: each weight takes at least its own bytes there, so counts the
    // rest of the file cannot hold are refused before anything is allocated.
    UInt64 pointBytes = 0;
    UInt64 polygonBytes = 0;
    UInt64 total = 0;
    const Int64 left = file->bytesLeft();
    // The order matters: the sum needs both products, and a negative remainder must be refused
    // before the cast makes it huge. With no polygons, 10 points need 40 bytes, so 39 bytes left
    // means refusal.
    if (!byteCount(points, sizeof(Float32), pointBytes) ||
        !byteCount(polygons, sizeof(PolygonWeights), polygonBytes) ||
        __builtin_add_overflow(pointBytes, polygonBytes, &total) || left < 0 ||
        total > static_cast<UInt64>(left))
        return false;

    // Up to here a failure leaves the old weights in place; from here on they are gone, even if a
    // later step fails.
    releaseArrays();
    if (polygons > 0) {
        m_polygonWeights = static_cast<PolygonWeights*>(hostHooks().alloc(polygonBytes));
        if (!m_polygonWeights)
            return false;
        // Recorded before the weights are filled in. After a later failure some may be unset, so a
        // caller must treat a false answer as a tag without usable weights.
        m_polygonCount = polygons;
    }
    if (points > 0) {
        m_pointWeights = static_cast<Float32*>(hostHooks().alloc(pointBytes));
        if (!m_pointWeights)
            return false;
        m_pointCount = points;
    }

    // Files newer than lastValueByValueVersion hold whole arrays, corner by corner, as write lays
    // them out. That version and earlier ones take the loops below.
    if (file->fileVersion() > lastValueByValueVersion) {
        if (points > 0 && !file->readFloat32Array(m_pointWeights, sizeof(Float32), points))
            return false;
        for (int corner = 0; polygons > 0 && corner < 4; ++corner) {
            if (!file->readFloat32Array(&m_polygonWeights[0].weights[corner],
                                        sizeof(PolygonWeights), polygons))
                return false;
        }
        return true;
    }
    for (Int32 i = 0; i < points; ++i) {
        if (!file->readFloat32(&m_pointWeights[i]))
            return false;
    }
    // Here the corners of one polygon lie together: all of the first polygon, then all of the
    // second. Swapping this with the array order would scatter weights over the wrong polygons
    // without any read failing.
    for (Int32 i = 0; i < polygons; ++i) {
        for (Float32& weight : m_polygonWeights[i].weights) {
            if (!file->readFloat32(&weight))
                return false;
        }
    }
    return true;
}

} // namespace melange

namespace renderfile::pack {

// Fills in every hook of the table but registers nothing, so a caller can change single entries
// before registering it.
melange::HostHooks melangeHostHooks()
{
    melange::HostHooks hooks;
    hooks.allocZeroed = melange::allocZeroed;
    hooks.alloc = melange::allocPlain;
    hooks.freeAndNull = melange::freeAndNull;
    hooks.objectData = melange::objectData;
    hooks.tagData = melange::tagData;
    hooks.shaderData = melange::shaderData;
    hooks.newRootObject = melange::newRootObject;
    hooks.newRootLayer = melange::newRootLayer;
    hooks.newRootMaterial = melange::newRootMaterial;
    hooks.newRootRenderData = melange::newRootRenderData;
    hooks.newRootViewPanel = melange::newRootViewPanel;
    hooks.writerInfo = melange::writerInfo;
    hooks.exportScene = melange::exportScene;
    return hooks;
}

void registerMelangeHostHooks()
{
    // Hooks already registered stay in place. Swapping them while library objects exist could free
    // a block through a different heap than the one it came from.
    if (!melange::hostHooksRegistered())
        melange::registerHostHooks(melangeHostHooks());
}

} // namespace renderfile::pack
