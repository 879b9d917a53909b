/*
 * Cuts texts into pieces and tokens with hand-written scanners that walk an index over the bytes.
 * The helpers for quoted and braced runs take the index of the opening character and return the
 * index after the run, so the callers can go on from there. The copy helpers keep the delimiters
 * for pieces that are parsed again later, while takeQuoted() drops them for final tokens. The list
 * functions append to the caller's list without clearing it.
 */
#include "VnSplit.h"

#include <cstring>

namespace {

bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

VnString trimmed(const VnString& text)
{
    const char* p = text.constData();
    int start = 0;
    int end = text.length();
    while (start < end && isWhite(p[start]))
        ++start;
    while (end > start && isWhite(p[end - 1]))
        --end;
    return VnString(p + start, end - start);
}

// Copies a quoted run (quote at i) into piece; a backslash copies itself and the next char.
int copyQuoted(const char* p, int n, int i, VnString& piece)
{
    const char quote = p[i];
    piece += p[i++];
    while (i < n && p[i] != quote) {
        // The backslash is copied here and the next char below, so an escaped quote does not end
        // the run.
        if (p[i] == '\\' && i + 1 < n)
            piece += p[i++];
        piece += p[i++];
    }
    // The closing quote is missing when the text ended first; the run then reaches to the end.
    if (i < n)
        piece += p[i++];
    return i;
}

// Copies a braced run (brace at i) with nesting into piece.
int copyBraced(const char* p, int n, int i, VnString& piece)
{
    // The first char is the opening brace, so the level is 1 before it is first tested. An
    // unclosed brace takes the rest of the text, and quotes inside have no special meaning.
    int level = 0;
    while (i < n) {
        if (p[i] == '{')
            ++level;
        else if (p[i] == '}')
            --level;
        piece += p[i++];
        if (level == 0)
            break;
    }
    return i;
}

// Takes a quoted token's text without the quotes; a backslash takes the next char as is.
int takeQuoted(const char* p, int n, int i, VnString& token)
{
    const char quote = p[i++];
    while (i < n && p[i] != quote) {
        if (p[i] == '\\' && i + 1 < n)
            ++i;
        token += p[i++];
    }
    // Steps over the closing quote if there is one, and never past the end.
    return i < n ? i + 1 : i;
}

} // namespace

// "a=1, b={x,y}" gives "a=1" and "b={x,y}". An empty piece between two commas is kept, but a comma
// at the very end adds none.
void vn_split_list(const VnString& text, VnStringList& out)
{
    const char* p = text.constData();
    const int n = text.length();
    int i = 0;
    while (i < n) {
        VnString piece;
        // A piece may mix plain, quoted and braced runs. If the plain scan stops at a quote or
        // brace, the next round consumes it, so the loop always moves on.
        for (;;) {
            if (i < n && (p[i] == '"' || p[i] == '\''))
                i = copyQuoted(p, n, i, piece);
            else if (i < n && p[i] == '{')
                i = copyBraced(p, n, i, piece);
            while (i < n && p[i] != '"' && p[i] != '\'' && p[i] != ',' && p[i] != '{')
                piece += p[i++];
            if (i >= n || p[i] == ',')
                break;
        }
        out.add(trimmed(piece));
        if (i < n)
            ++i; // the comma
    }
}

void vn_split_at(const VnString& text, char separator, VnStringList& out)
{
    const char* p = text.constData();
    VnString piece;
    for (int i = 0; i < text.length(); ++i) {
        if (p[i] == separator) {
            out.add(piece);
            piece.clear();
        } else {
            piece += p[i];
        }
    }
    // "a,,b" gives "a", "" and "b", while "a," gives just "a".
    if (!piece.isEmpty())
        out.add(piece);
}

void vn_split_tabs(const VnString& text, VnStringList& out)
{
    vn_split_at(text, '\t', out);
}

// "my key = a b" gives "mykey" and "a b"; white space at the end of the value stays. The key is
// appended to, so pass it in empty. Without "=" it has already received the text when false is
// returned.
bool vn_split_key_value(const VnString& text, VnString& key, VnString& value)
{
    const char* p = text.constData();
    const int n = text.length();
    int i = 0;
    for (; i < n && p[i] != '='; ++i) {
        if (!isWhite(p[i]))
            key += p[i];
    }
    if (i >= n)
        return false;
    ++i;
    while (i < n && isWhite(p[i]))
        ++i;
    value.assign(p + i, n - i);
    return true;
}

void vn_split_at_dot(const VnString& text, VnString& head, VnString& tail)
{
    const char* p = text.constData();
    const char* dot = static_cast<const char*>(std::memchr(p, '.', size_t(text.length())));
    // Without a dot the tail is left untouched, so the caller decides what it holds. Only the
    // first dot counts: "host.a.b" gives "host" and "a.b".
    if (!dot) {
        head = text;
        return;
    }
    head.assign(p, int(dot - p));
    tail.assign(dot + 1, int(p + text.length() - dot - 1));
}

void vn_tokenize_expression(const VnString& text, VnStringList& out)
{
    // Each of these characters must have a branch of its own below. One that only stopped a word
    // would yield empty tokens forever, as the index would not move.
    static const char kWordStops[] = "!\"&'()*+-/:<=>?|";
    const char* p = text.constData();
    const int n = text.length();
    int i = 0;
    for (;;) {
        while (i < n && isWhite(p[i]))
            ++i;
        if (i >= n)
            return;
        const char c = p[i];
        VnString token;
        if (c == '!' || c == '&' || c == '|') {
            // Pairs up "!=", "&&" and "||"; a single character stands alone.
            const char pair = c == '!' ? '=' : c;
            token += c;
            ++i;
            if (i < n && p[i] == pair)
                token += p[i++];
        } else if (c == '<' || c == '=' || c == '>') {
            token += c;
            ++i;
            // Any two of these join, so "count>=2" gives "count", ">=" and "2".
            if (i < n && (p[i] == '<' || p[i] == '=' || p[i] == '>'))
                token += p[i++];
        } else if (c && std::strchr("()*+-/:?", c)) {
            token += c;
            ++i;
        } else if (c == '"' || c == '\'') {
            i = takeQuoted(p, n, i, token);
        } else {
            while (i < n && !isWhite(p[i]) && !(p[i] && std::strchr(kWordStops, p[i])))
                token += p[i++];
        }
        out.add(token);
    }
}

void vn_tokenize_list(const VnString& text, VnStringList& out)
{
    const char* p = text.constData();
    const int n = text.length();
    int i = 0;
    for (;;) {
        while (i < n && isWhite(p[i]))
            ++i;
        if (i >= n)
            return;
        const char c = p[i];
        VnString token;
        if (c == ',') {
            token += c;
            ++i;
        } else if (c == '"' || c == '\'') {
            i = takeQuoted(p, n, i, token);
        } else if (c == '{') {
            VnString braced;
            i = copyBraced(p, n, i, braced);
            // without the outer braces
            const bool closed = braced.length() >= 2 && braced.at(braced.length() - 1) == '}';
            // "{a b}" and the unclosed "{a b" both give "a b". The length test above keeps a lone
            // "{" from giving a negative length.
            token.assign(braced.constData() + 1, braced.length() - (closed ? 2 : 1));
        } else if (c == '(' || c == ')') {
            // A parenthesis cannot start or belong to a run: it stands as its own token.
            token += c;
            ++i;
        } else {
            while (i < n && !isWhite(p[i]) && p[i] != '"' && p[i] != '\'' && p[i] != '('
                   && p[i] != ')')
                token += p[i++];
        }
        out.add(token);
    }
}

bool vn_is_digit_groups(const VnString& text, char separator, int base, int groups, int maxValue)
{
    auto digitValue = [base](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (base == 16 && c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    const char* p = text.constData();
    const int n = text.length();
    int seen = 0;
    int i = 0;
    while (i < n) {
        int digits = 0;
        int value = 0;
        while (i < n && digitValue(p[i]) >= 0) {
            value = value * base + digitValue(p[i]);
            // Tested after each digit, so a long run stops early instead of growing until it
            // overflows.
            if (value > maxValue)
                return false;
            ++digits;
            ++i;
        }
        if (digits == 0)
            return false;
        ++seen;
        if (i == n)
            break;
        // Once the last group is read, even a correct separator is too much.
        if (p[i] != separator || seen == groups)
            return false;
        ++i;
        if (i == n)
            return false; // a separator at the end
    }
    return seen == groups;
}
