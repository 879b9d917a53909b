/*
 * Loads a Cinema 4D document just long enough to copy out the names of its takes. The constructor
 * registers the host hooks before it calls the library, loads with the take filter, walks the take
 * tree and then frees the document. If a step yields nothing, the list of names stays empty.
 */
#include "renderfile/pack/Cinema4DRenderFile.h"

#include "melange/Melange.h"
#include "renderfile/IMelangeLibrary.h"
#include "renderfile/pack/C4DImportExport.h"

#include <QFileInfo>

#include <vector>

namespace renderfile::pack {

namespace {

// Pre-order without recursion: a long chain of sibling takes must not exhaust the stack.
QStringList takeNamesFrom(IMelangeLibrary& library, melange::BaseTake* mainTake)
{
    QStringList names;
    std::vector<melange::BaseTake*> pending{mainTake};
    while (!pending.empty()) {
        melange::BaseTake* take = pending.back();
        pending.pop_back();
        char* name = library.nameCopy(take);
        // A take without a name still adds a null entry, so the list has one entry for each take
        // visited.
        names.append(name ? QString::fromUtf8(name) : QString());
        if (name)
            melange::freeMemory(name);
        // The sibling goes on the stack first, so the child is popped before it: for A with child
        // B and sibling C the names come out as A, B, C.
        if (melange::BaseTake* sibling = library.nextSibling(take))
            pending.push_back(sibling);
        if (melange::BaseTake* child = library.firstChild(take))
            pending.push_back(child);
    }
    return names;
}

} // namespace

Cinema4DRenderFile::Cinema4DRenderFile(const QString& fileName)
    : IRenderFile(fileName)
{
    if (!QFileInfo(fileName).isFile())
        return;
    registerMelangeHostHooks();
    IMelangeLibrary& library = melangeLibrary();
    const QByteArray path = fileName.toUtf8();
    melange::Filename* name = library.newFilename(path.constData());
    melange::BaseDocument* document = library.loadDocument(name, IMelangeLibrary::takeLoadFilter);
    library.deleteFilename(name);
    if (!document)
        return;
    melange::TakeData* takes = library.takeData(document);
    if (melange::BaseTake* mainTake = takes ? library.mainTake(takes) : nullptr)
        m_takeNames = takeNamesFrom(library, mainTake);
    library.freeDocument(document);
}

} // namespace renderfile::pack
