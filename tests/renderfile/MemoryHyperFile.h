/*
 * Stores values one after another in a byte array, in the machine's own byte order. Writing
 * appends at the end while reading moves a separate position, so a test can write, call rewind()
 * and read the same values back. Calls have to be read in the order they were written.
 */
#pragma once

// A hyper file in memory. Each value carries a tag byte, so a reader that expects another kind
// of value (a float where an array was written) fails as it would on a real file.

#include "melange/Melange.h"

#include <QByteArray>

#include <cstring>

class MemoryHyperFile : public melange::HyperFile
{
public:
    // `writeLimit` bytes at most are written (negative: no limit).
    explicit MemoryHyperFile(melange::Int32 version, qint64 writeLimit = -1)
        : m_version(version)
        , m_writeLimit(writeLimit)
    {
    }

    // Open to tests, which can inspect the contents or alter them before reading.
    QByteArray bytes;
    void rewind() { m_position = 0; }

    melange::Int32 fileVersion() const override { return m_version; }
    melange::Int64 bytesLeft() const override { return bytes.size() - m_position; }

    melange::Bool readInt32(melange::Int32* value) override
    {
        return readTag('i') && readRaw(value, sizeof *value);
    }
    melange::Bool readFloat32(melange::Float32* value) override
    {
        return readTag('f') && readRaw(value, sizeof *value);
    }
    // Reads the tag, the stored count and then the floats, placing them `step` bytes apart. The
    // stored count must equal the one asked for. With a count of 2 and a step of 12, 13 bytes are
    // read and the floats land at offsets 0 and 12. If the data runs out midway, the floats
    // already read stay in the target.
    melange::Bool readFloat32Array(void* base, melange::Int32 step, melange::Int32 count) override
    {
        melange::Int32 stored = 0;
        if (!readTag('a') || !readRaw(&stored, sizeof stored) || stored != count)
            return false;
        for (melange::Int32 i = 0; i < count; ++i) {
            // Widened to 64 bits before multiplying, so large arrays do not overflow the offset.
            if (!readRaw(static_cast<char*>(base) + qint64(i) * step, sizeof(melange::Float32)))
                return false;
        }
        return true;
    }
    melange::Bool writeInt32(melange::Int32 value) override
    {
        return writeTag('i') && writeRaw(&value, sizeof value);
    }
    melange::Bool writeFloat32(melange::Float32 value) override
    {
        return writeTag('f') && writeRaw(&value, sizeof value);
    }
    // Gathers floats that lie `step` bytes apart and writes them without the gaps.
    melange::Bool writeFloat32Array(const void* base, melange::Int32 step,
                                    melange::Int32 count) override
    {
        if (!writeTag('a') || !writeRaw(&count, sizeof count))
            return false;
        for (melange::Int32 i = 0; i < count; ++i) {
            if (!writeRaw(static_cast<const char*>(base) + qint64(i) * step,
                          sizeof(melange::Float32)))
                return false;
        }
        return true;
    }

private:
    // Consumes the tag even if it does not match, so a failed read cannot simply be retried as
    // another type.
    bool readTag(char expected)
    {
        char tag = 0;
        return readRaw(&tag, 1) && tag == expected;
    }
    bool readRaw(void* to, qint64 size)
    {
        // Too little data leaves both the position and the target untouched.
        if (bytesLeft() < size)
            return false;
        std::memcpy(to, bytes.constData() + m_position, size_t(size));
        m_position += size;
        return true;
    }
    bool writeTag(char tag) { return writeRaw(&tag, 1); }
    // Refuses a piece that would exceed the limit as a whole, but keeps earlier ones. With a limit
    // of 6, one writeInt32() takes 5 bytes; a second writes its tag as the sixth and then fails,
    // leaving a tag without a value.
    bool writeRaw(const void* from, qint64 size)
    {
        if (m_writeLimit >= 0 && bytes.size() + size > m_writeLimit)
            return false;
        bytes.append(static_cast<const char*>(from), int(size));
        return true;
    }

    melange::Int32 m_version;
    qint64 m_writeLimit;
    qint64 m_position = 0;
};
