/*
 * Turns tagged text into a tree of elements, and escapes or unescapes the texts it carries.
 * parseFields reads the elements of one level; parseElement takes each as a plain value or as a
 * nested object, for which it calls parseFields one level deeper. One cursor is passed by
 * reference through the recursion, so each step starts where the last one stopped. A failure at
 * any depth returns false up to parse, which deletes the partial tree.
 */
#include "VnTextElement.h"

#include <cstring>

namespace {

struct TextCursor
{
    const char* at;
    const char* end;
    VnString* error;
    int maxNesting;

    bool atEnd() const { return at >= end; }
    // Needs at <= end, because a negative difference would turn into a huge size_t and pass the
    // length test.
    bool startsWith(const char* literal) const
    {
        const size_t n = std::strlen(literal);
        return size_t(end - at) >= n && std::memcmp(at, literal, n) == 0;
    }
    void skipWhite()
    {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n'))
            ++at;
    }
    bool fail(const char* why)
    {
        // The first message wins: a text that is already set is kept, so the caller should hand in
        // an empty one.
        if (error && error->isEmpty())
            *error = why;
        return false;
    }
};

bool parseFields(TextCursor& c, VnTextElement& node, const char* closing, int depth);

// After "<name>": either a nested object or a value up to the closing tag.
bool parseElement(TextCursor& c, VnTextElement& node, const VnString& name, int depth)
{
    const char* valueStart = c.at;
    c.skipWhite();
    static const char kObjectOpen[] = "<object type = '";
    if (c.startsWith(kObjectOpen)) {
        // Depth starts at 0, so a maxNesting of 2 allows an object within an object and refuses a
        // third level; 0 refuses every object.
        if (depth >= c.maxNesting)
            return c.fail("objects nested too deeply");
        // sizeof counts the closing NUL of the literal, hence the 1 less.
        c.at += sizeof kObjectOpen - 1;
        const char* typeEnd = static_cast<const char*>(std::memchr(c.at, '\'', size_t(c.end - c.at)));
        // The bound is tested before typeEnd[1] is read, since the quote may be the last byte.
        if (!typeEnd || typeEnd + 1 >= c.end || typeEnd[1] != '>')
            return c.fail("unterminated object type");
        c.at = typeEnd + 2;
        VnTextElement* child = node.addChild(name);
        if (!parseFields(c, *child, "</object>", depth + 1))
            return false;
        c.skipWhite();
    } else {
        // Blanks were skipped only to look for an object. In a value they belong to the text, so
        // the cursor goes back: "<a> x</a>" yields " x".
        c.at = valueStart;
        const char* valueEnd = static_cast<const char*>(std::memchr(c.at, '<', size_t(c.end - c.at)));
        if (!valueEnd)
            return c.fail("unterminated value");
        // The value ends at the first '<', which is why a '<' inside a value must be written as
        // "&lt;".
        node.addValue(name, VnTextElement::unescape(c.at, int(valueEnd - c.at)));
        c.at = valueEnd;
    }
    VnString closing("</");
    closing += name;
    closing += ">";
    if (!c.startsWith(closing.constData()))
        return c.fail("missing closing tag");
    c.at += closing.length();
    return true;
}

bool parseFields(TextCursor& c, VnTextElement& node, const char* closing, int depth)
{
    for (;;) {
        c.skipWhite();
        // At the top level closing is null and the end of the text is the normal way out; inside
        // an object it means the closing tag never came.
        if (c.atEnd())
            return closing ? c.fail("unexpected end of text") : true;
        if (closing && c.startsWith(closing)) {
            c.at += std::strlen(closing);
            return true;
        }
        if (*c.at != '<' || c.startsWith("</"))
            return c.fail("expected an element");
        ++c.at;
        const char* nameEnd = c.at;
        // A newline or a second '<' also ends the scan, so a forgotten '>' is reported here and
        // does not swallow the following lines.
        while (nameEnd < c.end && *nameEnd != '>' && *nameEnd != '<' && *nameEnd != '\n')
            ++nameEnd;
        if (nameEnd >= c.end || *nameEnd != '>' || nameEnd == c.at)
            return c.fail("malformed element name");
        const VnString name(c.at, int(nameEnd - c.at));
        c.at = nameEnd + 1;
        if (!parseElement(c, node, name, depth))
            return false;
    }
}

} // namespace

// Returns the key for the next element of this name and stores a count one higher. The first
// "item" finds no count and stays "item"; the next finds 1 and becomes "item1". Values and
// children share the counts, so a value and an object of the same name get different keys.
VnString VnTextElement::uniqueName(const VnString& name)
{
    const int32_t* seen = m_seen.find(name);
    const int index = seen ? *seen : 0;
    m_seen.insertGrowing(index + 1, new VnString(name));
    VnString unique(name);
    if (index > 0)
        unique += index;
    return unique;
}

void VnTextElement::addValue(const VnString& name, const VnString& text)
{
    m_values.insertGrowing(new VnString(text), new VnString(uniqueName(name)));
}

VnTextElement* VnTextElement::addChild(const VnString& name)
{
    auto* child = new VnTextElement;
    // After a failed insert the child still belongs to this method, so it is deleted here.
    if (!m_children.insertGrowing(child, new VnString(uniqueName(name)))) {
        delete child;
        return nullptr;
    }
    return child;
}

// Builds the same keys as uniqueName, so a reader can ask for index 0, 1, 2 and so on until
// nothing is found.
VnString VnTextElement::repeatedName(const char* base, int index)
{
    VnString name(base);
    if (index > 0)
        name += index;
    return name;
}

VnTextElement* VnTextElement::parse(const char* text, int length, VnString* error, int maxNesting)
{
    auto* root = new VnTextElement;
    // A length below 0 counts as 0. Empty text gives a root without elements, while a null pointer
    // gives null.
    TextCursor cursor{text, text + (length > 0 ? length : 0), error, maxNesting};
    if (!text || !parseFields(cursor, *root, nullptr, 0)) {
        delete root;
        return nullptr;
    }
    return root;
}

VnString VnTextElement::escape(const VnString& text)
{
    VnString escaped;
    const char* p = text.constData();
    for (int i = 0; i < text.length(); ++i) {
        // Each source byte is looked at once, so the '&' of an entity just written is not escaped
        // again.
        switch (p[i]) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += p[i]; break;
        }
    }
    return escaped;
}

VnString VnTextElement::unescape(const char* text, int length)
{
    struct Entity
    {
        const char* name;
        int size;
        char c;
    };
    static const Entity kEntities[] = {
        {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}};
    VnString plain;
    int i = 0;
    // One pass, with nothing read twice: "&amp;lt;" becomes "&lt;" and not "<". An '&' that starts
    // none of the four entities is copied as it stands.
    while (i < length) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const Entity& e : kEntities) {
                if (length - i >= e.size && std::memcmp(text + i, e.name, size_t(e.size)) == 0) {
                    plain += e.c;
                    i += e.size;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            plain += text[i++];
    }
    return plain;
}
