/*
 * Recursive-descent parser for nested parenthesised nodes. Both parse() overloads end in
 * parseAt(), where one cursor is shared by the whole recursion: a level reads its name up to "=",
 * then its value, then offers the cursor to new child nodes until its own closing parenthesis or
 * the end of the text.
 */
#include "VnPackage.h"

#include "VnPack.h"

bool VnPackage::parse(const VnString& text)
{
    int position = 0;
    return parse(text, position);
}

bool VnPackage::parse(const VnString& text, int& position)
{
    return parseAt(text, position, 0);
}

bool VnPackage::parseAt(const VnString& text, int& p, int depth)
{
    const int n = text.length();
    // Nesting is bounded like that of wire records: a deeper node counts as a stray character.
    if (p < 0 || p >= n || text.at(p) != '(' || depth >= VnPack::kMaxNesting)
        return false;
    ++p;
    auto takeUntil = [&](VnString& target, auto stops) {
        while (p < n && !stops(text.at(p))) {
            if (text.at(p) == '\\')
                ++p;
            if (p < n)
                target += text.at(p++);
        }
    };
    takeUntil(m_name, [](char c) { return c == '='; });
    ++p;
    takeUntil(m_value, [](char c) { return c == ')' || c == '('; });
    while (p < n && text.at(p) != ')') {
        auto* node = new VnPackage;
        if (node->parseAt(text, p, depth + 1)) {
            m_children.append(node);
        } else {
            // A refused parseAt() leaves p untouched, so this step is what moves the loop past the
            // stray character.
            ++p;
            delete node;
        }
    }
    ++p;
    return true;
}

int VnPackage::objectType() const
{
    // For "(l=(=1)(=2))" the first child has an empty name, which gives List; "(t=(x=1))" gives
    // Table.
    if (m_children.count() == 0)
        return Value;
    return m_children.at(0)->name().isEmpty() ? List : Table;
}
