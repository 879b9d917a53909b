/*
 * Turns configuration text into options with a single forward scan. read() loads the file and
 * hands it to parse(), whose helpers share one index and move it past what they consume; each
 * finished pair goes to setOption(). Options are not cleared first, so parsing a second text adds
 * to the earlier ones and replaces values of the same key.
 */
#include "VnConfig.h"

#include <cstdio>
#include <unistd.h>

namespace {

// The line feed is left out because it ends keys and plain values; the carriage return is in, so
// lines ending in CR LF parse like the others.
bool isConfigBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

void skipLine(const char* p, int n, int& i)
{
    while (i < n && p[i] != '\n')
        ++i;
    if (i < n)
        ++i;
}

// A quoted value: up to the closing quote or the line end; carriage returns are dropped.
// Returns true when the value ended at the line end (its line is over then).
bool readQuoted(const char* p, int n, int& i, VnString& value)
{
    const char quote = p[i++];
    while (i < n && p[i] != quote) {
        // The index stays on the line feed, which the main loop of parse() then skips as blank.
        if (p[i] == '\n')
            return true;
        if (p[i] != '\r')
            value += p[i];
        ++i;
    }
    if (i < n)
        ++i;
    return false;
}

// A braced value without its outer braces; nested braces and line feeds stay, carriage
// returns are dropped.
void readBraced(const char* p, int n, int& i, VnString& value)
{
    // Counts open braces, the outer one included: {a{b}c} goes 1, 2, 1, 0 and yields a{b}c.
    // Without a closing brace the value runs to the end of the text.
    int level = 1;
    ++i;
    while (i < n) {
        const char c = p[i];
        if (c == '{') {
            ++level;
        } else if (c == '}' && --level == 0) {
            ++i;
            return;
        }
        if (c != '\r')
            value += c;
        ++i;
    }
}

// A plain value; returns true when it ended at the line end.
bool readPlain(const char* p, int n, int& i, VnString& value)
{
    while (i < n) {
        // The unsigned cast makes bytes from 128 up compare as such even where char is signed.
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (isConfigBlank(char(c)) || c == '#' || c >= 128)
            return false;
        if (c == '\n')
            return true;
        value += char(c);
        ++i;
    }
    return false;
}

} // namespace

bool VnConfig::read(const VnString& path)
{
    std::FILE* file = std::fopen(path.constData(), "r");
    if (!file)
        return false;
    VnString text;
    char block[1024];
    // The limit is 4096 full blocks. A read error ends the loop just as the file end does, and
    // what was read so far is parsed.
    while (text.length() < kMaxFileSize) {
        const size_t got = std::fread(block, 1, sizeof block, file);
        if (got == 0)
            break;
        text.appendBytes(block, int(got));
    }
    std::fclose(file);
    m_loaded = true;
    parse(text);
    return true;
}

void VnConfig::parse(const VnString& text)
{
    const char* p = text.constData();
    const int n = text.length();
    int i = 0;
    while (i < n) {
        while (i < n && (isConfigBlank(p[i]) || p[i] == '\n'))
            ++i;
        if (i >= n)
            break;
        if (p[i] == '#') {
            skipLine(p, n, i);
            continue;
        }
        if (p[i] == '[') {
            while (i < n && p[i] != ']')
                ++i;
            if (i < n)
                ++i;
            continue;
        }

        VnString key;
        while (i < n && p[i] != '=' && p[i] != '\n' && p[i] != '#') {
            if (!isConfigBlank(p[i]))
                key += p[i];
            ++i;
        }
        // Text that ends inside a key stores nothing, like a line without an equals sign.
        if (i >= n)
            break;
        if (p[i] == '\n') {
            ++i;
            continue;
        }
        if (p[i] == '#') {
            skipLine(p, n, i);
            continue;
        }

        ++i; // the "="
        // Line feeds are skipped too, so a value may start on a line below its key.
        while (i < n && (isConfigBlank(p[i]) || p[i] == '\n'))
            ++i;
        VnString value;
        bool lineEnded = false;
        if (i < n && (p[i] == '\'' || p[i] == '"'))
            lineEnded = readQuoted(p, n, i, value);
        else if (i < n && p[i] == '{')
            readBraced(p, n, i, value);
        else
            lineEnded = readPlain(p, n, i, value);
        if (!lineEnded)
            skipLine(p, n, i);
        setOption(key, value);
    }
}

const VnString& VnConfig::option(const VnString& key) const
{
    // Static, so the returned reference outlives the call. Absent and empty look alike here;
    // hasOption() tells them apart.
    static const VnString kEmpty;
    const VnString* value = m_options.find(key);
    return value ? *value : kEmpty;
}

bool VnConfig::hasOption(const VnString& key) const
{
    return m_options.find(key) != nullptr;
}

void VnConfig::setOption(const VnString& key, const VnString& value)
{
    // Must come before the insertion, after which the key would be found and never reach the
    // ordered list.
    if (!hasOption(key))
        m_optionList.add(key);
    auto* storedKey = new VnString(key);
    auto* storedValue = new VnString(value);
    // The value goes first, then the key. When the table refuses the pair, both copies still
    // belong to this method and are freed here.
    if (!m_options.insertGrowing(storedValue, storedKey)) {
        delete storedKey;
        delete storedValue;
    }
}

VnString VnConfig::localHostName()
{
    // Zero-filled and passed one byte short, so a name cut to fit still ends in a null byte.
    char name[1024] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return VnString();
    return name;
}
