#include "ui/widget/LogViewerText.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace ui::widget {

namespace {

constexpr int kFilterLinesPerTask = 1 << 16;
// A QByteArray holds less than 2 GB; logs above this show their tail even without a limit.
constexpr qint64 kLargestHeldLog = qint64(1) << 30;

qint64 logHeldLimit(qint64 maxBytes)
{
    return maxBytes < 0 ? kLargestHeldLog : qMin(maxBytes, kLargestHeldLog);
}

// Where the tail of at most maxBytes begins: at a line start, so no line shows cut.
int logTailStart(const QByteArray& bytes, qint64 maxBytes)
{
    if (bytes.size() <= maxBytes)
        return 0;
    const int cut = int(bytes.size() - maxBytes);
    const int lineEnd = bytes.indexOf('\n', cut - 1);
    return lineEnd < 0 ? bytes.size() : lineEnd + 1;
}

bool isAsciiNeedle(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

qint64 utf8Length(const QString& text)
{
    qint64 length = 0;
    for (int at = 0; at < text.size(); ++at) {
        const ushort code = text.at(at).unicode();
        if (code < 0x80)
            length += 1;
        else if (code < 0x800)
            length += 2;
        else if (QChar::isHighSurrogate(code) && at + 1 < text.size() &&
                 QChar::isLowSurrogate(text.at(at + 1).unicode())) {
            length += 4;
            ++at;
        } else {
            length += 3;
        }
    }
    return length;
}

// Qt's own encoding, without an allocation per line; a lone surrogate becomes U+FFFD.
char* writeUtf8(const QString& text, char* out)
{
    const int size = text.size();
    for (int at = 0; at < size; ++at) {
        uint code = text.at(at).unicode();
        if (code < 0x80) {
            *out++ = char(code);
            continue;
        }
        if (code < 0x800) {
            *out++ = char(0xc0 | (code >> 6));
            *out++ = char(0x80 | (code & 0x3f));
            continue;
        }
        if (QChar::isHighSurrogate(code) && at + 1 < size &&
            QChar::isLowSurrogate(text.at(at + 1).unicode())) {
            code = QChar::surrogateToUcs4(ushort(code), text.at(++at).unicode());
            *out++ = char(0xf0 | (code >> 18));
            *out++ = char(0x80 | ((code >> 12) & 0x3f));
            *out++ = char(0x80 | ((code >> 6) & 0x3f));
            *out++ = char(0x80 | (code & 0x3f));
            continue;
        }
        if (QChar::isSurrogate(code))
            code = QChar::ReplacementCharacter;
        *out++ = char(0xe0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3f));
        *out++ = char(0x80 | (code & 0x3f));
    }
    return out;
}

inline char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Case-blind search of a lower-case ASCII needle in a line's bytes.
bool containsAscii(const char* begin, const char* end, const QByteArray& lowerNeedle)
{
    const char* needle = lowerNeedle.constData();
    const int length = lowerNeedle.size();
    const char first = needle[0];
    for (const char* at = begin; end - at >= length; ++at) {
        if (lowerAscii(*at) != first)
            continue;
        int matched = 1;
        while (matched < length && lowerAscii(at[matched]) == needle[matched])
            ++matched;
        if (matched == length)
            return true;
    }
    return false;
}

} // namespace

LogViewerText LogViewerText::fromLines(const QStringList& lines, qint64 maxBytes)
{
    LogViewerText text;
    if (lines.isEmpty()) {
        text.m_starts = {0};
        return text;
    }
    maxBytes = logHeldLimit(maxBytes);
    // Sizes first, in parallel and without an allocation per line.
    QVector<qint64> lengths(lines.size());
    forEachRange(lines.size(), kFilterLinesPerTask, [&](int first, int last) {
        for (int index = first; index < last; ++index)
            lengths[index] = utf8Length(lines.at(index)) + 1;
    });
    // Whole lines from the end while they fit, at least the last line.
    int first = lines.size() - 1;
    qint64 keptBytes = lengths.at(first);
    while (first > 0 && keptBytes + lengths.at(first - 1) <= maxBytes)
        keptBytes += lengths.at(--first);
    qint64 totalBytes = keptBytes;
    for (int index = 0; index < first; ++index)
        totalBytes += lengths.at(index);
    // Each kept line's length becomes its start in the buffer; then every range encodes its
    // lines into place.
    qint64 offset = 0;
    for (int index = first; index < lines.size(); ++index) {
        const qint64 length = lengths.at(index);
        lengths[index] = offset;
        offset += length;
    }
    text.m_bytes = QByteArray(int(keptBytes), Qt::Uninitialized);
    char* const out = text.m_bytes.data();
    forEachRange(lines.size() - first, kFilterLinesPerTask, [&](int from, int to) {
        for (int index = first + from; index < first + to; ++index) {
            char* end = writeUtf8(lines.at(index), out + lengths.at(index));
            *end = '\n';
        }
    });
    text.m_bytes.chop(1); // the line break after the last line
    text.m_totalBytes = totalBytes - 1;
    text.m_omittedLines = first;
    text.index();
    return text;
}

LogViewerText LogViewerText::fromBytes(QByteArray bytes, qint64 maxBytes)
{
    LogViewerText text;
    text.m_totalBytes = bytes.size();
    const int start = logTailStart(bytes, logHeldLimit(maxBytes));
    text.m_omittedLines = int(std::count(bytes.constBegin(), bytes.constBegin() + start, '\n'));
    text.m_bytes = start > 0 ? bytes.mid(start) : std::move(bytes);
    text.index();
    return text;
}

bool LogViewerText::fromFile(const QString& path, qint64 maxBytes, LogViewerText* text,
                             QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    const qint64 size = file.size();
    maxBytes = logHeldLimit(maxBytes);
    qint64 offset = 0;
    if (size > maxBytes) {
        // Start one byte early: a line break there means the tail starts with a whole line.
        offset = size - maxBytes - 1;
        file.seek(offset);
    }
    // Straight into a buffer of the final size: no growing copies of a large log.
    QByteArray bytes(int(size - offset), Qt::Uninitialized);
    if (file.read(bytes.data(), bytes.size()) != bytes.size()) {
        *error = file.errorString();
        return false;
    }
    int start = 0;
    if (offset > 0) {
        const int lineEnd = bytes.indexOf('\n');
        start = lineEnd < 0 ? bytes.size() : lineEnd + 1;
    }
    text->m_bytes = start > 0 ? bytes.mid(start) : std::move(bytes);
    text->m_totalBytes = size;
    text->m_omittedLines = offset > 0 ? -1 : 0;
    text->index();
    return true;
}

void LogViewerText::index()
{
    m_starts.clear();
    m_starts.reserve(m_bytes.size() / 64 + 2);
    m_starts.append(0);
    const char* begin = m_bytes.constData();
    const char* end = begin + m_bytes.size();
    qint64 longest = 0;
    for (const char* at = begin; at < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        if (!lineEnd)
            lineEnd = end;
        longest = qMax<qint64>(longest, lineEnd - at);
        if (lineEnd == end)
            break;
        at = lineEnd + 1;
        m_starts.append(at - begin);
    }
    // The end of the last line plus one, as if a line break followed it.
    m_starts.append(qint64(m_bytes.size()) + 1);
    m_longest = int(qMin<qint64>(longest, kMaxLineLength));
}

QString LogViewerText::line(int index) const
{
    if (index < 0 || index >= lineCount())
        return QString();
    const qint64 start = m_starts.at(index);
    qint64 length = m_starts.at(index + 1) - 1 - start;
    if (length > 0 && m_bytes.at(int(start + length - 1)) == '\r')
        --length;
    if (length > kMaxLineLength)
        return QString::fromUtf8(m_bytes.constData() + start, kMaxLineLength) + QChar(0x2026);
    return QString::fromUtf8(m_bytes.constData() + start, int(length));
}

QVector<int> LogViewerText::linesContaining(const QString& needle) const
{
    QVector<int> all;
    if (needle.isEmpty()) {
        all.resize(lineCount());
        std::iota(all.begin(), all.end(), 0);
        return all;
    }
    const bool ascii = isAsciiNeedle(needle);
    const QByteArray lowerNeedle = needle.toLower().toLatin1();
    return mapLineRanges(kFilterLinesPerTask, [&](int first, int last) {
        QVector<int> found;
        for (int index = first; index < last; ++index) {
            bool match;
            if (ascii) {
                const char* begin = m_bytes.constData() + m_starts.at(index);
                const char* end = m_bytes.constData() + m_starts.at(index + 1) - 1;
                match = containsAscii(begin, end, lowerNeedle);
            } else {
                match = line(index).contains(needle, Qt::CaseInsensitive);
            }
            if (match)
                found.append(index);
        }
        return found;
    });
}

QVector<KeywordSpan> keywordSpans(const QString& text)
{
    struct Keyword
    {
        QString word;
        QColor colour;
    };
    static const QVector<Keyword> keywords = {
        {QStringLiteral("WARNINGS"), QColor(Qt::yellow)},
        {QStringLiteral("WARNING"), QColor(Qt::yellow)},
        {QStringLiteral("SUMMARY"), QColor(Qt::darkGreen)},
        {QStringLiteral("INFO"), QColor(Qt::darkGreen)},
        {QStringLiteral("COMMAND"), QColor(Qt::darkGreen)},
        {QStringLiteral("ERRORS"), QColor(Qt::red)},
        {QStringLiteral("ERROR"), QColor(Qt::red)},
    };

    QVector<KeywordSpan> matches;
    const auto crossesEarlierMatch = [&matches](int start, int end) {
        for (const KeywordSpan& earlier : matches) {
            const int earlierEnd = earlier.start + earlier.length;
            if ((start < earlier.start && earlier.start < end) ||
                (start < earlierEnd && earlierEnd < end))
                return true;
        }
        return false;
    };
    for (const Keyword& keyword : keywords) {
        const int length = keyword.word.size();
        for (int at = text.indexOf(keyword.word); at >= 0;) {
            if (crossesEarlierMatch(at, at + length)) {
                at = text.indexOf(keyword.word, at + 1);
                continue;
            }
            matches.append({at, length, keyword.colour});
            at = text.indexOf(keyword.word, at + length);
        }
    }
    if (matches.isEmpty())
        return matches;

    // Nested matches: the inner, later one gives the colour.
    QVector<int> colourOf(text.size(), -1);
    for (int index = 0; index < matches.size(); ++index)
        std::fill_n(colourOf.begin() + matches[index].start, matches[index].length, index);
    QVector<KeywordSpan> spans;
    for (int at = 0; at < text.size();) {
        const int owner = colourOf[at];
        int end = at + 1;
        while (end < text.size() && colourOf[end] == owner)
            ++end;
        if (owner >= 0) {
            if (!spans.isEmpty() && spans.last().start + spans.last().length == at &&
                spans.last().colour == matches[owner].colour)
                spans.last().length += end - at;
            else
                spans.append({at, end - at, matches[owner].colour});
        }
        at = end;
    }
    return spans;
}

} // namespace ui::widget
