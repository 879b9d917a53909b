/*
 * Imitates the exchange library by casting its own objects to the library's pointer types: a
 * filename is really a QByteArray, a take a FakeTake, and a document a FakeDocument that also
 * serves as its own take data. Such pointers make sense only to the methods here, which cast them
 * back. A test builds the take tree with add() and sets the flags before the reader runs, then
 * checks the counters. The host's hooks must be registered before a document is loaded.
 */
#pragma once

// An in-memory Cinema 4D exchange library: a document with a take tree and, optionally, a
// weight tag read through the host's hooks from a hyper file while the document loads.

#include "MemoryHyperFile.h"

#include "melange/Melange.h"
#include "renderfile/IMelangeLibrary.h"
#include "renderfile/pack/C4DImportExport.h"

#include <QByteArray>

#include <cstring>
#include <deque>
#include <memory>

// One node of the take tree. Children form a singly linked list that starts at `child` and
// continues through `sibling`.
struct FakeTake
{
    QByteArray name; // empty: the take has no name
    FakeTake* child = nullptr;
    FakeTake* sibling = nullptr;
    FakeTake* lastChild = nullptr; // where the next child goes
};

// Lives on the host's heap, as the library's documents do.
struct FakeDocument
{
    virtual ~FakeDocument() { melange::deleteObject(weightTag); }
    melange::BaseTag* weightTag = nullptr;
};

class FakeMelangeLibrary : public renderfile::IMelangeLibrary
{
public:
    static constexpr melange::Int32 weightTagType = 1007579;

    // The document every load gives.
    bool loads = true;
    bool hasTakeData = true;
    // The first top-level take. Further top-level takes hang on it as siblings.
    FakeTake* main = nullptr;
    std::unique_ptr<MemoryHyperFile> weightTagFile; // null: the document has no weight tag

    // What the reader did.
    int filenamesMade = 0, filenamesDeleted = 0, loadCount = 0, documentsFreed = 0;
    int lastFilter = -1;
    QByteArray lastPath;
    // Stays false if there was no tag file, if the host gave no data or if reading failed.
    bool weightTagRead = false;
    // -1 until a tag has been read, and also if the host's data is not weight data.
    melange::Int32 weightTagPoints = -1;

    // Appends a take as the last child of `parent`, or as the last top-level take.
    FakeTake* add(const QByteArray& name, FakeTake* parent = nullptr)
    {
        // A deque does not move its elements when one is appended, so take pointers handed out
        // earlier stay valid.
        m_takes.push_back(FakeTake{name});
        FakeTake* take = &m_takes.back();
        // References to the two ends of the list, so one assignment serves both levels of the
        // tree. Adding A and then B under one parent first sets the parent's child to A, then A's
        // sibling to B, and leaves lastChild at B.
        FakeTake*& first = parent ? parent->child : main;
        FakeTake*& last = parent ? parent->lastChild : m_lastTopLevel;
        (first ? last->sibling : first) = take;
        // Has to follow the linking above, which still needs the previous last take.
        last = take;
        return take;
    }

    melange::Filename* newFilename(const char* path) override
    {
        ++filenamesMade;
        return reinterpret_cast<melange::Filename*>(new QByteArray(path));
    }
    // Casts back to the QByteArray that newFilename() allocated, so that the right destructor
    // runs.
    void deleteFilename(melange::Filename* name) override
    {
        ++filenamesDeleted;
        delete reinterpret_cast<QByteArray*>(name);
    }
    melange::BaseDocument* loadDocument(melange::Filename* name, int loadFilter) override
    {
        ++loadCount;
        lastFilter = loadFilter;
        lastPath = name ? *reinterpret_cast<QByteArray*>(name) : QByteArray();
        // The call has been recorded by now, so a failed load still counts in loadCount.
        if (!loads || !melange::hostHooksRegistered())
            return nullptr;
        FakeDocument* document = melange::newObject<FakeDocument>();
        if (document && weightTagFile)
            readWeightTag(*document);
        return reinterpret_cast<melange::BaseDocument*>(document);
    }
    // Hands out the document itself as take data. mainTake() ignores the pointer, so it is never
    // looked into.
    melange::TakeData* takeData(melange::BaseDocument* document) override
    {
        return hasTakeData ? reinterpret_cast<melange::TakeData*>(document) : nullptr;
    }
    melange::BaseTake* mainTake(melange::TakeData*) override
    {
        return reinterpret_cast<melange::BaseTake*>(main);
    }
    char* nameCopy(melange::BaseTake* take) override
    {
        const QByteArray& name = reinterpret_cast<FakeTake*>(take)->name;
        if (name.isEmpty())
            return nullptr;
        // One byte more than the name, already zeroed, so the terminator needs no extra step: for
        // "Main", 5 bytes are allocated and 4 copied. The memory comes from the host's allocator,
        // not from this class.
        auto* copy = static_cast<char*>(melange::hostHooks().allocZeroed(name.size() + 1));
        if (copy)
            std::memcpy(copy, name.constData(), size_t(name.size()));
        return copy;
    }
    melange::BaseTake* firstChild(melange::BaseTake* take) override
    {
        return reinterpret_cast<melange::BaseTake*>(reinterpret_cast<FakeTake*>(take)->child);
    }
    melange::BaseTake* nextSibling(melange::BaseTake* take) override
    {
        return reinterpret_cast<melange::BaseTake*>(reinterpret_cast<FakeTake*>(take)->sibling);
    }
    // Clears the caller's pointer as well, so that it does not dangle.
    void freeDocument(melange::BaseDocument*& document) override
    {
        ++documentsFreed;
        auto* fake = reinterpret_cast<FakeDocument*>(document);
        melange::deleteObject(fake);
        document = nullptr;
    }

private:
    // Plays the library's part in loading a tag: gets the data object from the host's hook,
    // attaches it to a new tag and lets it read itself from the file.
    void readWeightTag(FakeDocument& document)
    {
        melange::Bool known = false;
        melange::NodeData* data = melange::hostHooks().tagData(weightTagType, known);
        document.weightTag = melange::newObject<melange::BaseTag>(weightTagType);
        if (!data || !document.weightTag) {
            // The data has not been attached to a tag on this path, so it is deleted here. A tag
            // that was made stays with the document.
            melange::deleteObject(data);
            return;
        }
        document.weightTag->attachData(data);
        // Lets a second load read the same tag from its beginning.
        weightTagFile->rewind();
        // The read is not tried if initialise() fails.
        weightTagRead = data->initialise(document.weightTag) &&
                        data->read(document.weightTag, weightTagFile.get(), 0);
        // Taken even after a failed read, so a test can see how many points the data then holds.
        weightTagPoints = weightTagCount(data);
    }
    static melange::Int32 weightTagCount(melange::NodeData* data)
    {
        auto* weights = dynamic_cast<melange::HNWeightTagData*>(data);
        return weights ? weights->pointCount() : -1;
    }

    std::deque<FakeTake> m_takes;
    FakeTake* m_lastTopLevel = nullptr;
};

// The fake library as the reader's while it lives.
class InstalledFakeMelange : public FakeMelangeLibrary
{
public:
    // The base class is complete at this point, so `this` can already be registered. The library
    // replaced is kept for the destructor.
    InstalledFakeMelange()
        : m_previous(renderfile::setMelangeLibrary(this))
    {
    }
    ~InstalledFakeMelange() override { renderfile::setMelangeLibrary(m_previous); }

private:
    renderfile::IMelangeLibrary* m_previous;
};
