// The host hooks of the Cinema 4D exchange library: factories, element lists, type queries and
// the weight tag's data, called through the registered hooks as the library would.
#include "MemoryHyperFile.h"

#include "renderfile/pack/C4DImportExport.h"

#include <QtTest>

#include <cxxabi.h>

#include <climits>
#include <cstdlib>
#include <typeinfo>

using namespace melange;

namespace {

// The class of an element or data, as "melange::AlienLightObjectData"; "" for null.
template<typename T> QString className(const T* object)
{
    // typeid of a dereferenced null polymorphic pointer throws std::bad_typeid, so null leaves
    // early. The null string returned compares equal to "".
    if (!object)
        return {};
    int status = 0;
    // typeid looks at the dynamic type, so a GeListNode* that points to a layer yields the layer's
    // own class. The demangled name comes from malloc, hence std::free below rather than delete.
    char* name = abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(name);
    std::free(name);
    return result;
}

// The registered hooks, with the plain allocation counted or failing, while it lives.
class AllocationWatch
{
public:
    explicit AllocationWatch(bool failing = false)
        : m_saved(hostHooks())
    {
        // The replacement hook is a plain function pointer and cannot capture, so its count, its
        // failure switch and the function it forwards to live in statics. Each construction
        // restarts them, so two watches must not be alive together.
        allocations() = 0;
        fails() = failing;
        // Starts from a copy of the registered hooks and replaces alloc alone; the other entries,
        // allocZeroed among them, stay as they were.
        HostHooks hooks = m_saved;
        original() = m_saved.alloc;
        hooks.alloc = [](UInt64 size) -> void* {
            ++allocations();
            return fails() ? nullptr : original()(size);
        };
        // Registered last, once the statics the new hook reads are set. From here on an allocation
        // through the hook is counted first, then forwarded or answered with null.
        registerHostHooks(hooks);
    }
    ~AllocationWatch() { registerHostHooks(m_saved); }

    static int& allocations()
    {
        static int count = 0;
        return count;
    }

private:
    static bool& fails()
    {
        static bool value = false;
        return value;
    }
    // Returns a reference to a function pointer, so the constructor can assign the forwarding
    // target through the call.
    static void* (*&original())(UInt64)
    {
        static void* (*function)(UInt64) = nullptr;
        return function;
    }

    // The complete set found at construction, put back by the destructor so that a failing alloc
    // does not leak into the next test.
    HostHooks m_saved;
};

struct Weights
{
    QVector<float> points;
    // Each inner vector needs four entries, one per corner: the array layout of weightFile reads
    // at(0) to at(3).
    QVector<QVector<float>> polygons;
};

// Both layouts begin with the two counts. ValueByValue then holds single floats, polygon after
// polygon; Arrays holds the points as one array, then one array per corner across the polygons.
enum class Layout { ValueByValue, Arrays };

// A weight tag's data in a hyper file of `version`, written in `layout`.
std::unique_ptr<MemoryHyperFile> weightFile(Int32 version, Layout layout, const Weights& weights)
{
    // For sampleWeights both layouts start with 3, 2 and the points 0.25, 0.5, 1. Value by value
    // then goes on with 1 2 3 4 5 6 7 8, while the arrays are {1, 5}, {2, 6}, {3, 7} and {4, 8}.
    auto file = std::make_unique<MemoryHyperFile>(version);
    file->writeInt32(weights.points.size());
    file->writeInt32(weights.polygons.size());
    if (layout == Layout::ValueByValue) {
        for (float value : weights.points)
            file->writeFloat32(value);
        for (const QVector<float>& polygon : weights.polygons) {
            for (float value : polygon)
                file->writeFloat32(value);
        }
        return file;
    }
    // Empty arrays are left out altogether, so weights without points and polygons give just the
    // two counts. weightTagWithoutWeights relies on this to use one file content for both
    // versions.
    if (!weights.points.isEmpty())
        file->writeFloat32Array(weights.points.constData(), sizeof(float), weights.points.size());
    // Turns the polygon rows into corner columns; the polygon check keeps four empty arrays from
    // being written when there are none.
    for (int corner = 0; !weights.polygons.isEmpty() && corner < 4; ++corner) {
        QVector<float> column;
        for (const QVector<float>& polygon : weights.polygons)
            column.append(polygon.at(corner));
        file->writeFloat32Array(column.constData(), sizeof(float), column.size());
    }
    return file;
}

// Copies the tag's raw arrays into comparable vectors. With counts of zero the loops never touch
// the pointers, which may then be null.
Weights weightsOf(const HNWeightTagData& data)
{
    Weights weights;
    for (Int32 i = 0; i < data.pointCount(); ++i)
        weights.points.append(data.pointWeights()[i]);
    for (Int32 i = 0; i < data.polygonCount(); ++i) {
        const float* corners = data.polygonWeights()[i].weights;
        weights.polygons.append({corners[0], corners[1], corners[2], corners[3]});
    }
    return weights;
}

// The corner values all differ, so swapped corners or mixed up rows and columns show. Each value
// is exact in a float, which lets the tests compare without rounding.
const Weights sampleWeights{{0.25f, 0.5f, 1.0f}, {{1, 2, 3, 4}, {5, 6, 7, 8}}};

// A weight tag with its data, freed as the library frees elements.
struct WeightTag
{
    // The data comes from the registered tagData hook, so registerMelangeHostHooks must have run
    // before. Passing false makes a tag without a parameter container, the case initialise has to
    // refuse.
    WeightTag(bool hasContainer = true)
    {
        Bool known = false;
        tag = newObject<BaseTag>(1007579, hasContainer);
        data = dynamic_cast<HNWeightTagData*>(hostHooks().tagData(1007579, known));
        tag->attachData(data);
    }
    // Deletes the tag alone: the data was handed to it by attachData and must not be deleted a
    // second time.
    ~WeightTag() { deleteObject(tag); }
    BaseTag* tag = nullptr;
    HNWeightTagData* data = nullptr;
};

} // namespace

// Lets Layout travel through addColumn and QFETCH. The macro specialises a Qt template, so it has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Layout)

class TestC4DImportExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Must come before the other tests, since they reach the code under test through
        // hostHooks().
        renderfile::pack::registerMelangeHostHooks();
        QVERIFY(hostHooksRegistered());
    }

    void objectData_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("keptType"); // -1: the kind keeps none
        QTest::newRow("polygon") << 5100 << "melange::AlienPolygonObjectData" << -1;
        QTest::newRow("light") << 5102 << "melange::AlienLightObjectData" << -1;
        QTest::newRow("camera") << 5103 << "melange::AlienCameraObjectData" << -1;
        QTest::newRow("ffd") << 5108 << "melange::AlienFFDObjectData" << -1;
        QTest::newRow("null") << 5140 << "melange::AlienNullObjectData" << -1;
        QTest::newRow("deformer") << 5113 << "melange::AlienDeformerObjectData" << 5113;
        QTest::newRow("deformer range end") << 5149 << "melange::AlienDeformerObjectData" << 5149;
        QTest::newRow("deformer high id")
            << 1008982 << "melange::AlienDeformerObjectData" << 1008982;
        QTest::newRow("first primitive") << 5159 << "melange::AlienPrimitiveObjectData" << 5159;
        QTest::newRow("last primitive") << 5174 << "melange::AlienPrimitiveObjectData" << 5174;
        QTest::newRow("level of detail") << 431000174 << "melange::AlienLodObjectData" << -1;
        QTest::newRow("cloud group") << 1011194 << "melange::CloudGroupData" << -1;
        QTest::newRow("volume group") << 1039867 << "melange::VolumeGroupData" << -1;
        // An empty kind means the hook has no data for the type. 5101 and 5137 belong here because
        // the object list makes these elements itself, as splinesComeFromTheObjectList shows.
        QTest::newRow("spline") << 5101 << "" << -1;
        QTest::newRow("5107") << 5107 << "" << -1;
        QTest::newRow("5137") << 5137 << "" << -1;
        // 5158 and 5175 lie just outside the primitives' range of 5159 to 5174, so an off-by-one
        // at either end fails.
        QTest::newRow("before primitives") << 5158 << "" << -1;
        QTest::newRow("after primitives") << 5175 << "" << -1;
    }

    void objectData()
    {
        QFETCH(int, type);
        QFETCH(QString, kind);
        QFETCH(int, keptType);
        // Starts as the opposite of the expected answer: false for 5100, which must become true,
        // and true for 5158, which must become false. A hook that leaves the flag alone fails in
        // both cases.
        Bool known = !kind.isEmpty(); // the hook must set it either way
        NodeData* data = hostHooks().objectData(type, known);
        QCOMPARE(className(data), kind);
        QCOMPARE(known, !kind.isEmpty());
        // The class has already been compared, so the cast to the typed base is expected to
        // succeed for rows that keep a type.
        if (keptType >= 0)
            QCOMPARE(dynamic_cast<AlienTypedObjectData*>(data)->objectType(), keptType);
        deleteObject(data);
    }

    void tagAndShaderData_data()
    {
        QTest::addColumn<bool>("shader");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("kind");
        QTest::newRow("weights") << false << 1007579 << "melange::HNWeightTagData";
        QTest::newRow("expression") << false << 1001149 << "melange::GvExpressionData";
        QTest::newRow("hair light") << false << 1017874 << "melange::HairLightTagData";
        QTest::newRow("weight") << false << 1019365 << "melange::WeightTagData";
        QTest::newRow("other tag") << false << 5612 << "";
        QTest::newRow("variation shader") << true << 1033825 << "melange::VariationShaderData";
        // The same id is a weight tag for the tag hook. The shader hook must not know it, so the
        // two lookups have to stay separate.
        QTest::newRow("other shader") << true << 1007579 << "";
    }

    void tagAndShaderData()
    {
        QFETCH(bool, shader);
        QFETCH(int, type);
        QFETCH(QString, kind);
        Bool known = kind.isEmpty();
        NodeData* data =
            shader ? hostHooks().shaderData(type, known) : hostHooks().tagData(type, known);
        QCOMPARE(className(data), kind);
        QCOMPARE(known, !kind.isEmpty());
        deleteObject(data);
    }

    void rootListsAndTheirElements()
    {
        RootObject* objects = hostHooks().newRootObject();
        RootLayer* layers = hostHooks().newRootLayer();
        RootMaterial* materials = hostHooks().newRootMaterial();
        RootRenderData* renderData = hostHooks().newRootRenderData();
        RootViewPanel* panels = hostHooks().newRootViewPanel();
        QCOMPARE(className(objects), QStringLiteral("melange::AlienRootObject"));
        QCOMPARE(className(layers), QStringLiteral("melange::AlienRootLayer"));
        QCOMPARE(className(materials), QStringLiteral("melange::AlienRootMaterial"));
        QCOMPARE(className(renderData), QStringLiteral("melange::AlienRootRenderData"));
        QCOMPARE(className(panels), QStringLiteral("melange::RootViewPanel"));

        // Asked for type 0, these two lists still give elements that answer to layerType and
        // renderDataType. Neither may take on ids that the materials answer to, 5702 for the layer
        // and 0 for the render data.
        GeListNode* layer = layers->allocElement(0);
        GeListNode* render = renderData->allocElement(0);
        QCOMPARE(className(layer), QStringLiteral("melange::AlienLayer"));
        QCOMPARE(className(render), QStringLiteral("melange::AlienRenderData"));
        QVERIFY(layer->isInstanceOf(layerType) && !layer->isInstanceOf(5702));
        QVERIFY(render->isInstanceOf(renderDataType) && !render->isInstanceOf(0));

        // Any other object is the library's own, with the data the host gives for its type.
        auto* polygon = dynamic_cast<BaseObject*>(objects->allocElement(5100));
        QCOMPARE(className(polygon), QStringLiteral("melange::BaseObject"));
        QCOMPARE(className(polygon->data()), QStringLiteral("melange::AlienPolygonObjectData"));

        // The elements were allocated but not inserted into the lists here, so they are deleted
        // one by one before the lists.
        for (GeListNode* node : {layer, render, static_cast<GeListNode*>(polygon)})
            deleteObject(node);
        deleteObject(objects);
        deleteObject(layers);
        deleteObject(materials);
        deleteObject(renderData);
        deleteObject(panels);
    }

    void splinesComeFromTheObjectList_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("spline") << 5101;
        QTest::newRow("5137") << 5137;
    }

    void splinesComeFromTheObjectList()
    {
        QFETCH(int, type);
        RootObject* objects = hostHooks().newRootObject();
        GeListNode* element = objects->allocElement(type);
        QCOMPARE(className(element), QStringLiteral("melange::AlienSplineObject"));
        // The class check above ends the test on a mismatch, so the static_cast is reached with a
        // spline object alone.
        QCOMPARE(className(static_cast<BaseObject*>(element)->data()),
                 QStringLiteral("melange::PointObjectData"));
        // A spline of type 5137 must also pass as 5101, 5155 and 5156, not just as its own type.
        for (int id : {type, 5101, 5155, 5156})
            QVERIFY2(element->isInstanceOf(id), qPrintable(QString::number(id)));
        for (int id : {5100, 5702, 0})
            QVERIFY2(!element->isInstanceOf(id), qPrintable(QString::number(id)));
        deleteObject(element);
        deleteObject(objects);
    }

    void materials_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("kind");
        QTest::newRow("base material") << 5705 << "melange::AlienBaseMaterial";
        QTest::newRow("material") << 5703 << "melange::AlienMaterial";
    }

    void materials()
    {
        QFETCH(int, type);
        QFETCH(QString, kind);
        RootMaterial* list = hostHooks().newRootMaterial();
        GeListNode* material = list->allocElement(type);
        QCOMPARE(className(material), kind);
        QCOMPARE(material->type(), type);
        // Both materials answer to their own type, to 5702 and to 0. The neighbour type + 1, such
        // as 5704 for 5703, must be refused below.
        for (int id : {type, 5702, 0})
            QVERIFY2(material->isInstanceOf(id), qPrintable(QString::number(id)));
        for (int id : {1, 5101, type + 1})
            QVERIFY2(!material->isInstanceOf(id), qPrintable(QString::number(id)));
        deleteObject(material);
        deleteObject(list);
    }

    void writerInfoAndExport()
    {
        // Start values that differ from the expected ones, so a hook that leaves either argument
        // untouched is noticed.
        Int32 id = 4711;
        String name = "before";
        hostHooks().writerInfo(id, name);
        QCOMPARE(id, 0);
        QCOMPARE(QString::fromStdString(name), QStringLiteral("Commandline Example"));
        QVERIFY(!hostHooks().exportScene(nullptr));
    }

    void memoryHooks()
    {
        auto* zeroed = static_cast<unsigned char*>(hostHooks().allocZeroed(64));
        QVERIFY(zeroed);
        QVERIFY(std::all_of(zeroed, zeroed + 64, [](unsigned char byte) { return byte == 0; }));
        // freeAndNull takes the address of a void*, so the typed pointer is copied into one first.
        // Afterwards block is null, but zeroed still holds the old address and must not be used.
        void* block = zeroed;
        hostHooks().freeAndNull(&block);
        QVERIFY(!block);
        hostHooks().freeAndNull(&block); // an empty pointer is left alone
        QVERIFY(!block);
        block = hostHooks().alloc(16);
        QVERIFY(block);
        hostHooks().freeAndNull(&block);
    }

    void weightTagInitialise()
    {
        WeightTag weights;
        QVERIFY(weights.data->initialise(weights.tag));
        const BaseContainer* parameters = weights.tag->container();
        // std::get throws when the variant holds another type, so these lines check the stored
        // type along with the default value.
        QCOMPARE(std::get<Int32>(*parameters->find(1100)), 2);
        QCOMPARE(std::get<Int32>(*parameters->find(1101)), 3);
        QCOMPARE(std::get<Bool>(*parameters->find(1102)), false);
        QCOMPARE(weights.data->pointCount() + weights.data->polygonCount(), 0);
        QVERIFY(!weights.data->pointWeights() && !weights.data->polygonWeights());

        QVERIFY(!weights.data->initialise(nullptr));
        // Without a container there is nowhere to put the defaults, so initialise must return
        // false rather than dereference it.
        WeightTag withoutParameters(false);
        QVERIFY(!withoutParameters.data->initialise(withoutParameters.tag));
    }

    void weightTagRead_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<bool>("read");
        // 11924 is the last version read as single values and 11925 the first read as arrays. The
        // version alone selects the layout, so the two rows with the wrong content for their
        // version must be refused.
        QTest::newRow("11924 value by value") << 11924 << Layout::ValueByValue << true;
        QTest::newRow("older value by value") << 9000 << Layout::ValueByValue << true;
        QTest::newRow("11925 arrays") << 11925 << Layout::Arrays << true;
        QTest::newRow("11924 holding arrays") << 11924 << Layout::Arrays << false;
        QTest::newRow("11925 holding values") << 11925 << Layout::ValueByValue << false;
    }

    void weightTagRead()
    {
        QFETCH(int, version);
        QFETCH(Layout, layout);
        QFETCH(bool, read);
        const auto file = weightFile(version, layout, sampleWeights);
        WeightTag weights;
        QCOMPARE(weights.data->read(weights.tag, file.get(), 0), read);
        if (!read)
            return;
        const Weights got = weightsOf(*weights.data);
        QCOMPARE(got.points, sampleWeights.points);
        QCOMPARE(got.polygons, sampleWeights.polygons);
        // Nothing may be left over: unread bytes would shift whatever the library reads next.
        QCOMPARE(file->bytesLeft(), 0);
    }

    void weightTagWriteReadsBack()
    {
        // Reads the older layout and writes the newer one, so the result must equal, byte for
        // byte, what weightFile builds for 11925.
        const auto original = weightFile(11924, Layout::ValueByValue, sampleWeights);
        WeightTag first;
        QVERIFY(first.data->read(first.tag, original.get(), 0));

        MemoryHyperFile written(11925);
        QVERIFY(first.data->write(first.tag, &written));
        QCOMPARE(written.bytes, weightFile(11925, Layout::Arrays, sampleWeights)->bytes);
        WeightTag second;
        QVERIFY(second.data->read(second.tag, &written, 0));
        QCOMPARE(weightsOf(*second.data).points, sampleWeights.points);
        QCOMPARE(weightsOf(*second.data).polygons, sampleWeights.polygons);
    }

    void weightTagWriteFailureIsReported()
    {
        const auto original = weightFile(11925, Layout::Arrays, sampleWeights);
        WeightTag weights;
        QVERIFY(weights.data->read(weights.tag, original.get(), 0));
        // The sample's two counts and eleven floats take 52 bytes at four bytes each, more than a
        // file limited to 20 can hold, so write must return false.
        MemoryHyperFile full(11925, 20);
        QVERIFY(!weights.data->write(weights.tag, &full));
    }

    void weightTagWithoutWeights()
    {
        for (const Int32 version : {11924, 11925}) {
            const auto file = weightFile(version, Layout::Arrays, Weights());
            WeightTag weights;
            // Created after the tag, so that what building the tag allocates is not counted.
            AllocationWatch watch;
            QVERIFY(weights.data->read(weights.tag, file.get(), 0));
            QCOMPARE(AllocationWatch::allocations(), 0);
            QVERIFY(!weights.data->pointWeights() && !weights.data->polygonWeights());
            MemoryHyperFile written(version);
            QVERIFY(weights.data->write(weights.tag, &written));
            QCOMPARE(written.bytes, file->bytes); // the two counts and nothing else
        }
    }

    void weightTagRefusesCounts_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("polygons");
        QTest::addColumn<int>("bytesAfterCounts");
        // 64 bytes follow the negative counts, so a shortage of data cannot be the reason for the
        // refusal.
        QTest::newRow("negative points") << -1 << 0 << 64;
        QTest::newRow("negative polygons") << 0 << -1 << 64;
        // INT_MAX weights of four bytes exceed a 32-bit size, which makes a wrapped product look
        // small. The size has to be checked against the bytes left without overflowing.
        QTest::newRow("largest point count") << INT_MAX << 0 << 8;
        QTest::newRow("largest polygon count") << 0 << INT_MAX << 8;
        QTest::newRow("both largest") << INT_MAX << INT_MAX << 8;
        // Three point weights need 12 bytes and 11 follow, the closest miss possible.
        QTest::newRow("one weight too many") << 3 << 0 << 11;
    }

    void weightTagRefusesCounts()
    {
        QFETCH(int, points);
        QFETCH(int, polygons);
        QFETCH(int, bytesAfterCounts);
        MemoryHyperFile file(11925);
        file.writeInt32(points);
        file.writeInt32(polygons);
        file.bytes.append(QByteArray(bytesAfterCounts, '\0'));
        WeightTag weights;
        AllocationWatch watch;
        QVERIFY(!weights.data->read(weights.tag, &file, 0));
        // The counts must be refused before memory is asked for: a hook call made for an
        // impossible size would be counted here.
        QCOMPARE(AllocationWatch::allocations(), 0);
        QVERIFY(!weights.data->pointWeights() && !weights.data->polygonWeights());
    }

    void weightTagTruncatedFile()
    {
        auto file = weightFile(11924, Layout::ValueByValue, sampleWeights);
        // Cuts into the last corner weight, leaving 41 of the 44 bytes the weights need.
        file->bytes.chop(3);
        WeightTag weights;
        QVERIFY(!weights.data->read(weights.tag, file.get(), 0));
    }

    void weightTagAllocationFailure()
    {
        const auto file = weightFile(11925, Layout::Arrays, sampleWeights);
        WeightTag source;
        // The source is filled while allocation still works; the failing watch comes after it.
        QVERIFY(source.data->read(source.tag, file.get(), 0));
        WeightTag target;
        AllocationWatch failing(true);
        // The first read used the file up. Without going back to the start, the second would fail
        // for lack of data and say nothing about allocation.
        file->rewind();
        QVERIFY(!target.data->read(target.tag, file.get(), 0));
        QVERIFY(!source.data->copyTo(target.data, source.tag, target.tag));
        QVERIFY(!target.data->pointWeights() && !target.data->polygonWeights());
    }

    void weightTagCopy()
    {
        const auto file = weightFile(11925, Layout::Arrays, sampleWeights);
        WeightTag source;
        QVERIFY(source.data->initialise(source.tag));
        QVERIFY(source.data->read(source.tag, file.get(), 0));
        // Moves one parameter away from its default of 3, so the check on the copy can tell a
        // copied container from a freshly initialised one.
        source.tag->container()->setInt32(1101, 9);

        // Copying onto itself must keep the weights; releasing the target's arrays first would
        // destroy the source.
        QVERIFY(source.data->copyTo(source.data, source.tag, source.tag));
        QCOMPARE(weightsOf(*source.data).points, sampleWeights.points);

        WeightTag target;
        // Gives the target one point weight of its own, so the copy has to replace existing arrays
        // and not just fill empty ones.
        const auto other = weightFile(11925, Layout::Arrays, Weights{{7.0f}, {}});
        QVERIFY(target.data->read(target.tag, other.get(), 0));
        QVERIFY(source.data->copyTo(target.data, source.tag, target.tag));
        QCOMPARE(weightsOf(*target.data).points, sampleWeights.points);
        QCOMPARE(weightsOf(*target.data).polygons, sampleWeights.polygons);
        // The arrays must be separate buffers, since each tag is deleted on its own.
        QVERIFY(target.data->pointWeights() != source.data->pointWeights());
        QCOMPARE(std::get<Int32>(*target.tag->container()->find(1101)), 9);
        // The target was never initialised, so this default can have come from the source's
        // container alone.
        QCOMPARE(std::get<Int32>(*target.tag->container()->find(1100)), 2);

        Bool known = false;
        // Data of another class must be refused as a target. It is attached to no tag, so the test
        // deletes it itself.
        NodeData* unrelated = hostHooks().tagData(1019365, known);
        QVERIFY(!source.data->copyTo(unrelated, source.tag, nullptr));
        deleteObject(unrelated);
    }
};

// Runs the slots without a GUI application. The generated moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestC4DImportExport)
#include "tst_c4dimportexport.moc"
