#pragma once

// The Cinema 4D exchange library as the take reader calls it. Documents, take data, takes and
// file names are the library's own objects, held through these opaque handles. The program's
// own backend has no library behind it; tests install fakes.

namespace melange {
class BaseDocument;
class BaseTake;
class Filename;
class TakeData;
} // namespace melange

namespace renderfile {

class IMelangeLibrary
{
public:
    // The load filter the take reader asks for.
    static constexpr int takeLoadFilter = 1;

    virtual ~IMelangeLibrary();

    // The library's file name of an 8-bit path, released with deleteFilename.
    virtual melange::Filename* newFilename(const char* path) = 0;
    virtual void deleteFilename(melange::Filename* name) = 0;
    // Null when the document does not load.
    virtual melange::BaseDocument* loadDocument(melange::Filename* name, int loadFilter) = 0;
    virtual melange::TakeData* takeData(melange::BaseDocument* document) = 0;
    virtual melange::BaseTake* mainTake(melange::TakeData* takes) = 0;
    // A NUL-terminated copy of the take's name from the zeroing allocation hook, released
    // through melange::freeMemory; null when the take has no name.
    virtual char* nameCopy(melange::BaseTake* take) = 0;
    virtual melange::BaseTake* firstChild(melange::BaseTake* take) = 0;
    virtual melange::BaseTake* nextSibling(melange::BaseTake* take) = 0;
    // Destroys the document, frees its block through the free-and-null hook and nulls the handle.
    virtual void freeDocument(melange::BaseDocument*& document) = 0;
};

// Installs the library the reader uses (not owned) and returns the one it replaces; null puts
// the program's own backend back.
IMelangeLibrary* setMelangeLibrary(IMelangeLibrary* library);
IMelangeLibrary& melangeLibrary();

} // namespace renderfile
