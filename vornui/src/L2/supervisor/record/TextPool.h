#pragma once

#include <QString>

namespace type {

// Texts that many records repeat (users, statuses, clusters, groups, plugins, hosts), held once
// per process and shared by every record that names them. An empty text is the null text and
// allocates nothing. Safe on any thread. Once the pool is full, texts are no longer pooled but
// still returned, so a farm of unique texts costs no more than without the pool.
class TextPool
{
public:
    TextPool() = delete;

    static QString intern(const QString& text);
    // The UTF-8 bytes as a pooled text, without a temporary text when the pool has it.
    static QString internUtf8(const char* bytes, int length);
    // A text that is not pooled: the empty one still allocates nothing.
    static QString fromUtf8(const char* bytes, int length);
    static int size();

    static constexpr int kCapacity = 200000;
};

} // namespace type
