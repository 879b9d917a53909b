#pragma once

#include "VnHashTable.h"
#include "VnString.h"

// One element of the tagged text form: its value elements (unescaped text by name) and its
// nested object elements. Repeated names are keyed item, item1, item2 ...
class VnTextElement
{
public:
    const VnTextElement* child(const VnString& name) const { return m_children.find(name); }
    const VnString* value(const VnString& name) const { return m_values.find(name); }
    bool has(const VnString& name) const { return child(name) || value(name); }

    void addValue(const VnString& name, const VnString& text);
    VnTextElement* addChild(const VnString& name);

    // base for index 0, then base1, base2 ...
    static VnString repeatedName(const char* base, int index);

    // Builds the element tree of a text encoding. Returns null and sets error on a syntax
    // error or nesting deeper than maxNesting.
    static VnTextElement* parse(const char* text, int length, VnString* error, int maxNesting);

    static VnString escape(const VnString& text);
    static VnString unescape(const char* text, int length);

private:
    VnString uniqueName(const VnString& name);

    VnBaseHash<VnTextElement> m_children;
    VnBaseHash<VnString> m_values;
    VnSimpleHash<int32_t> m_seen;
};
