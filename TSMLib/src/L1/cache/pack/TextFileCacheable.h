#pragma once

#include "cache/ICacheable.h"

#include <QString>

namespace cache::pack {

// A text kept in a file for the log views; the memory copy can be dropped and read back.
class TextFileCacheable : public ICacheable
{
public:
    // Exists for containers only; always fails its check.
    TextFileCacheable();
    // Writes the file at once.
    TextFileCacheable(const QString& filePath, const QString& text);

    // Writes the held text to the file; after unload() the file is left as it is.
    void load() override;
    // Drops the text held in memory; the file stays.
    void unload() override;

    void writeFile();
    QString text();

private:
    QString m_filePath;
    QString m_text;
};

} // namespace cache::pack
