/*
 * Keeps a table of names and values and substitutes the values into texts. set() passes heap
 * copies to the hash, and expand() walks a text once from left to right, looking up what follows a
 * dollar sign. Inserted values are not scanned again, so a "$" inside a value stays as it is.
 */
#include "VnMacro.h"

void VnMacro::set(const VnString& name, const VnString& value)
{
    auto* key = new VnString(name);
    auto* text = new VnString(value);
    // A refused pair still belongs to this method, so both copies are freed here.
    if (!m_values.insertGrowing(text, key)) {
        delete key;
        delete text;
    }
}

VnString VnMacro::expand(const VnString& text) const
{
    const char* p = text.constData();
    const int n = text.length();
    VnString result;
    int i = 0;
    while (i < n) {
        // copy the run up to the next "$" in one piece
        int runEnd = i;
        while (runEnd < n && p[runEnd] != '$')
            ++runEnd;
        result.appendBytes(p + i, runEnd - i);
        if (runEnd >= n)
            break;
        i = runEnd + 1;
        int nameStart = i;
        int nameEnd = i;
        // With X set to 1, "a$(X)b" becomes "a1b": the name is the character at 3, and i moves to
        // 5, behind the parenthesis. Without a closing parenthesis the name runs to the end of the
        // text.
        if (i < n && p[i] == '(') {
            nameStart = i + 1;
            nameEnd = nameStart;
            while (nameEnd < n && p[nameEnd] != ')')
                ++nameEnd;
            i = nameEnd < n ? nameEnd + 1 : n;
        } else {
            while (nameEnd < n) {
                const char c = p[nameEnd];
                const bool nameChar = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                      (c >= '0' && c <= '9') || c == '_';
                if (!nameChar)
                    break;
                ++nameEnd;
            }
            i = nameEnd;
        }
        if (const VnString* value = find(VnString(p + nameStart, nameEnd - nameStart)))
            result += *value;
    }
    return result;
}
