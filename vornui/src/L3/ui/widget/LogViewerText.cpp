/*
 * Holds a log as one UTF-8 buffer and finds, decodes and searches its lines on demand. A text is
 * built from lines, bytes or a file; each way keeps only the tail that fits the limit and then
 * calls index(). That pass counts the lines and records the start of a block of lines now and
 * then, so lineStart() can jump close to a line and scan the rest. The heavy steps are split into
 * ranges that write to separate places, and they share only the progress counter, the cancel flag
 * and the read failure.
 */
#include "ui/widget/LogViewerText.h"

#include "util/RegularFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

namespace ui::widget {

namespace {

constexpr int kFilterLinesPerTask = 1 << 16;
// A QByteArray holds less than 2 GB; logs above this show their tail even without a limit.
constexpr qint64 kLargestHeldLog = qint64(1) << 30;

// A negative limit means no limit of the caller's own, yet the 1 GiB cap still applies.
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
    // The search starts one byte before the cut, so a tail that already begins at a line start
    // loses nothing. For the 8 bytes "ab\ncd\nef", a limit of 5 keeps "cd\nef", while a limit of 4
    // falls inside "cd" and keeps "ef". Without a line break from there on, nothing is kept.
    const int lineEnd = bytes.indexOf('\n', cut - 1);
    return lineEnd < 0 ? bytes.size() : lineEnd + 1;
}

// Files are read in pieces so that a load on the pool can report progress and stop.
constexpr qint64 kReadPieceBytes = 8 << 20;

// Without a progress object the work cannot be cancelled. Relaxed order is enough, as no other
// data is published through the flag.
bool isCancelled(const LogViewerText::Progress* progress)
{
    return progress && progress->cancelled.load(std::memory_order_relaxed);
}

void addProgress(LogViewerText::Progress* progress, qint64 done)
{
    if (progress)
        progress->done.fetch_add(done, std::memory_order_relaxed);
}

// Drops the bytes before start in place; a buffer left mostly empty is given back.
void dropHead(QByteArray& bytes, int start)
{
    const int size = bytes.size();
    bytes.remove(0, start);
    // Removing bytes leaves the allocation at its old size; squeeze() copies what remains into a
    // fitting one.
    if (bytes.size() < size / 2)
        bytes.squeeze();
}

bool isAsciiNeedle(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Must count exactly the bytes writeUtf8() produces, because fromLines() lays out its buffer with
// these lengths. A lone surrogate counts 3, the length of the U+FFFD written for it.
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
        // Two bytes: U+00E9 becomes 0xc3 0xa9.
        if (code < 0x800) {
            *out++ = char(0xc0 | (code >> 6));
            *out++ = char(0x80 | (code & 0x3f));
            continue;
        }
        if (QChar::isHighSurrogate(code) && at + 1 < size &&
            QChar::isLowSurrogate(text.at(at + 1).unicode())) {
            // Also steps over the low half of the pair, which would otherwise be written again as
            // a lone surrogate.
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

// Bytes of multi-byte characters pass through unchanged and are all 0x80 or above, so they cannot
// match an ASCII needle.
inline char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Case-blind search of a lower-case ASCII needle in a line's bytes.
bool containsAscii(const char* begin, const char* end, const QByteArray& lowerNeedle)
{
    // The needle must not be empty, as its first byte is read at once; linesContaining() answers
    // an empty one beforehand.
    const char* needle = lowerNeedle.constData();
    const int length = lowerNeedle.size();
    const char first = needle[0];
    // Stops where the needle no longer fits, so comparing never reads past the end of the line.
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

LogViewerText LogViewerText::fromLines(const QStringList& lines, qint64 maxBytes,
                                       Progress* progress)
{
    LogViewerText text;
    if (lines.isEmpty())
        return text;
    maxBytes = logHeldLimit(maxBytes);
    // Every line counts twice, once when it is measured and once when it is encoded.
    if (progress)
        progress->total = 2 * qint64(lines.size());
    // Sizes first, in parallel and without an allocation per line.
    QVector<qint64> lengths(lines.size());
    forEachRange(lines.size(), kFilterLinesPerTask, [&](int first, int last) {
        if (isCancelled(progress))
            return;
        for (int index = first; index < last; ++index)
            lengths[index] = utf8Length(lines.at(index)) + 1;
        addProgress(progress, last - first);
    });
    if (isCancelled(progress))
        return LogViewerText();
    // Whole lines from the end while they fit, at least the last line.
    int first = lines.size() - 1;
    // With lengths 5, 4 and 6 and a limit of 10, the last two lines fit exactly and first becomes
    // 1. The last line is kept even when it alone is over the limit.
    qint64 keptBytes = lengths.at(first);
    while (first > 0 && keptBytes + lengths.at(first - 1) <= maxBytes)
        keptBytes += lengths.at(--first);
    qint64 totalBytes = keptBytes;
    for (int index = 0; index < first; ++index)
        totalBytes += lengths.at(index);
    // Left-out lines are not encoded, so their second share is added here and the total is still
    // reached.
    addProgress(progress, first);
    // Each kept line's length becomes its start in the buffer; then every range encodes its
    // lines into place.
    qint64 offset = 0;
    // Reuses the array: kept lengths 4 and 6 turn into starts 0 and 4. The ranges below can then
    // write side by side without overlapping.
    for (int index = first; index < lines.size(); ++index) {
        const qint64 length = lengths.at(index);
        lengths[index] = offset;
        offset += length;
    }
    text.m_bytes = QByteArray(int(keptBytes), Qt::Uninitialized);
    char* const out = text.m_bytes.data();
    forEachRange(lines.size() - first, kFilterLinesPerTask, [&](int from, int to) {
        if (isCancelled(progress))
            return;
        for (int index = first + from; index < first + to; ++index) {
            char* end = writeUtf8(lines.at(index), out + lengths.at(index));
            *end = '\n';
        }
        addProgress(progress, to - from);
    });
    if (isCancelled(progress))
        return LogViewerText();
    lengths = QVector<qint64>();
    // Left in place, it would make index() count an empty line at the end.
    text.m_bytes.chop(1); // the line break after the last line
    text.m_totalBytes = totalBytes - 1;
    text.m_omittedLines = first;
    // Indexing is not part of the total set above, so it runs without progress and cannot be
    // cancelled.
    text.index(nullptr);
    return text;
}

LogViewerText LogViewerText::fromBytes(QByteArray bytes, qint64 maxBytes, Progress* progress)
{
    LogViewerText text;
    text.m_totalBytes = bytes.size();
    const int start = logTailStart(bytes, logHeldLimit(maxBytes));
    // Counted before the head is dropped: each line break in it ends one omitted line.
    text.m_omittedLines = int(std::count(bytes.constBegin(), bytes.constBegin() + start, '\n'));
    if (start > 0)
        dropHead(bytes, start);
    text.m_bytes = std::move(bytes);
    if (progress)
        progress->total = text.m_bytes.size();
    text.index(progress);
    // A cancelled index is incomplete, so an empty text is returned in its place.
    return isCancelled(progress) ? LogViewerText() : text;
}

// Returns null on failure with the reason in *error, which must not be a null pointer. The
// returned object owns the handle and closes it when the last holder lets go.
std::shared_ptr<const LogViewerText::OpenFile> LogViewerText::OpenFile::open(const QString& path,
                                                                             QString* error)
{
    qint64 size = 0;
    const int handle = ::util::openRegularFile(path, &size, error);
    if (handle < 0) {
        // The reasons start with the path, which the caller names already.
        const QString named = path + QLatin1Char(' ');
        if (error->startsWith(named))
            error->remove(0, named.size());
        return nullptr;
    }
    return std::shared_ptr<const OpenFile>(new OpenFile(handle, size));
}

LogViewerText::OpenFile::~OpenFile()
{
    ::close(m_handle);
}

bool LogViewerText::fromFile(const QString& path, qint64 maxBytes, LogViewerText* text,
                             QString* error, Progress* progress)
{
    const std::shared_ptr<const OpenFile> file = OpenFile::open(path, error);
    return file && fromFile(*file, maxBytes, text, error, progress);
}

// Reads up to the size recorded in file, so bytes appended later are left out. A failed read, or a
// cancel during reading, leaves *text untouched; a cancel during indexing empties it. Cancelling
// returns false without setting *error.
bool LogViewerText::fromFile(const OpenFile& file, qint64 maxBytes, LogViewerText* text,
                             QString* error, Progress* progress)
{
    const qint64 size = file.size();
    maxBytes = logHeldLimit(maxBytes);
    qint64 offset = 0;
    if (size > maxBytes) {
        // Start one byte early: a line break there means the tail starts with a whole line.
        offset = size - maxBytes - 1;
    }
    // Reading and indexing count alike.
    if (progress)
        progress->total = 2 * (size - offset);
    // Straight into a buffer of the final size: no growing copies of a large log. Pieces are
    // read side by side: copying them in is most of the work.
    QByteArray bytes(int(size - offset), Qt::Uninitialized);
    // Rounded up: 20 MiB make three pieces, the last of 4 MiB, and an empty file makes none.
    const int pieces = int((bytes.size() + kReadPieceBytes - 1) / kReadPieceBytes);
    // 0 while all goes well, an errno value for a failed read, -1 when the file ends too soon.
    // Pieces that have not started yet skip their work once it is set.
    std::atomic<int> failure{0};
    forEachRange(pieces, 1, [&](int piece, int) {
        if (isCancelled(progress) || failure)
            return;
        const qint64 from = piece * kReadPieceBytes;
        const qint64 length = qMin<qint64>(kReadPieceBytes, bytes.size() - from);
        char* const out = bytes.data() + from;
        for (qint64 read = 0; read < length;) {
            // pread() takes its own offset and does not move the handle's position, so the pieces
            // can share one handle. It may deliver less than asked, hence the loop.
            const ssize_t got = ::pread(file.handle(), out + read, size_t(length - read),
                                        off_t(offset + from + read));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                failure = got < 0 ? errno : -1;
                return;
            }
            read += got;
        }
        addProgress(progress, length);
    });
    if (failure) {
        *error = failure > 0 ? QString::fromLocal8Bit(std::strerror(failure))
                             : QStringLiteral("The file became shorter while it was read");
        return false;
    }
    if (isCancelled(progress))
        return false;
    int start = 0;
    if (offset > 0) {
        // For 100 bytes and a limit of 40, reading starts at byte 59. A line break right there
        // gives start 1 and keeps all 40 bytes; otherwise the cut line goes, up to and including
        // its break.
        const int lineEnd = bytes.indexOf('\n');
        start = lineEnd < 0 ? bytes.size() : lineEnd + 1;
    }
    if (start > 0)
        dropHead(bytes, start);
    // The dropped head will not be indexed, so its share of the second half is counted here.
    addProgress(progress, start);
    text->m_bytes = std::move(bytes);
    text->m_totalBytes = size;
    // -1 stands for an unknown number: the part before the offset was never read, so its lines
    // were not counted.
    text->m_omittedLines = offset > 0 ? -1 : 0;
    text->index(progress);
    if (isCancelled(progress)) {
        *text = LogViewerText();
        return false;
    }
    return true;
}

// What one piece of a text holds: a line starts after each of its line breaks.
struct LogViewerText::SegmentIndex
{
    QVector<Block> blocks; // line: the line breaks of the piece before it
    int breaks = 0;
    // Both are positions in the whole buffer, or -1 for a piece without a line break. index()
    // needs them to measure lines that cross from one piece into another.
    qint64 firstBreak = -1;
    qint64 lastBreak = -1;
    qint64 longestInside = 0; // between two line breaks of the piece
};

// Works in two passes: the pieces are scanned side by side, each counting lines from its own
// start, then a serial pass adds up the counts and turns block lines into lines of the whole text.
// An empty buffer has no pieces and comes out as one empty line.
void LogViewerText::index(Progress* progress)
{
    m_blocks = QVector<Block>();
    const char* const bytes = m_bytes.constData();
    const qint64 size = m_bytes.size();
    QVector<SegmentIndex> segments(int((size + kIndexSegmentBytes - 1) / kIndexSegmentBytes));
    forEachRange(segments.size(), 1, [&](int segment, int) {
        if (isCancelled(progress))
            return;
        SegmentIndex& found = segments[segment];
        const qint64 from = qint64(segment) * kIndexSegmentBytes;
        const char* const end = bytes + qMin(size, from + kIndexSegmentBytes);
        qint64 blockStart = -1;
        int blockLines = 0;
        for (const char* at = bytes + from; at < end;) {
            const char* lineBreak = findLineEnd(at, end);
            // What follows the last break belongs to a line that ends in a later piece or at the
            // end of the text.
            if (lineBreak == end)
                break;
            const qint64 position = lineBreak - bytes;
            if (found.firstBreak < 0)
                found.firstBreak = position;
            else
                found.longestInside = qMax(found.longestInside, position - found.lastBreak - 1);
            found.lastBreak = position;
            // Each piece opens a block at its first line, so pieces are indexed apart.
            const qint64 start = position + 1;
            // Limiting a block by lines and by bytes keeps the scan in lineStart() short, for many
            // short lines as well as for long ones.
            if (blockStart < 0 || blockLines == kBlockLines || start - blockStart >= kBlockBytes) {
                found.blocks.append({quint32(found.breaks), quint32(start)});
                blockStart = start;
                blockLines = 0;
            }
            ++blockLines;
            ++found.breaks;
            at = lineBreak + 1;
        }
        addProgress(progress, end - (bytes + from));
    });
    // m_blocks is still empty here, so no line could be looked up; the callers that pass a
    // progress object discard such a text.
    if (isCancelled(progress))
        return;

    int blockCount = 1;
    for (const SegmentIndex& segment : segments)
        blockCount += segment.blocks.size();
    m_blocks.reserve(blockCount);
    m_blocks.append({0, 0});
    qint64 linesBefore = 1;
    qint64 lastStart = 0;
    qint64 longest = 0;
    for (SegmentIndex& segment : segments) {
        for (const Block& block : segment.blocks)
            m_blocks.append({quint32(linesBefore + block.line), block.start});
        if (segment.breaks > 0) {
            // The second value is the length of the line that ends at this piece's first break,
            // wherever before it that line began.
            longest = qMax(longest, qMax(segment.longestInside, segment.firstBreak - lastStart));
            lastStart = segment.lastBreak + 1;
        }
        linesBefore += segment.breaks;
        segment.blocks = QVector<Block>();
    }
    // The rest after the last break is a line too, so a text ending in a line break has an empty
    // last line.
    longest = qMax(longest, size - lastStart);
    m_lineCount = int(linesBefore);
    m_longest = int(qMin<qint64>(longest, kMaxLineLength));
}

const char* LogViewerText::lineStart(int index) const
{
    const auto block =
        std::upper_bound(m_blocks.cbegin(), m_blocks.cend(), quint32(index),
                         [](quint32 line, const Block& b) { return line < b.line; }) -
        1;
    const char* const end = m_bytes.constData() + m_bytes.size();
    const char* at = m_bytes.constData() + block->start;
    for (quint32 line = block->line; line < quint32(index); ++line)
        at = findLineEnd(at, end) + 1;
    return at;
}

QString LogViewerText::decode(const char* begin, const char* end)
{
    qint64 length = end - begin;
    // Comes first, because the next test reads the last byte.
    if (length == 0)
        return QString();
    // Removes the carriage return that a CRLF line end leaves behind.
    if (begin[length - 1] == '\r')
        --length;
    if (length > kMaxLineLength)
        return QString::fromUtf8(begin, kMaxLineLength) + QChar(0x2026);
    return QString::fromUtf8(begin, int(length));
}

QString LogViewerText::line(int index) const
{
    if (index < 0 || index >= lineCount())
        return QString();
    const char* const start = lineStart(index);
    return decode(start, findLineEnd(start, m_bytes.constData() + m_bytes.size()));
}

QVector<int> LogViewerText::linesContaining(const QString& needle) const
{
    QVector<int> all;
    if (needle.isEmpty()) {
        all.resize(lineCount());
        std::iota(all.begin(), all.end(), 0);
        return all;
    }
    // An ASCII needle is compared with the raw bytes, which spares decoding every line. Other
    // needles need the decoded text for case-blind matching, and lowerNeedle is not used for them.
    const bool ascii = isAsciiNeedle(needle);
    const QByteArray lowerNeedle = needle.toLower().toLatin1();
    return mapLineRanges(kFilterLinesPerTask, [&](int first, int last) {
        QVector<int> found;
        forEachLineBytes(first, last, [&](int index, const char* begin, const char* end) {
            const bool match = ascii ? containsAscii(begin, end, lowerNeedle)
                                     : decode(begin, end).contains(needle, Qt::CaseInsensitive);
            if (match)
                found.append(index);
        });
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
    // The longer word has to come before the one it begins with. Were WARNING matched first,
    // WARNINGS at the same place would count as crossing it, and the final S would stay plain.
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
    // Refuses a match that overlaps an earlier one only in part or reaches beyond it. Matches
    // lying inside an earlier one, or just touching it, pass.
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
        // Case matters, but word borders do not: "INFORMATION" gets its first four letters
        // coloured.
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
    // Each character holds the index of the last match covering it, or -1 for plain text.
    for (int index = 0; index < matches.size(); ++index)
        std::fill_n(colourOf.begin() + matches[index].start, matches[index].length, index);
    QVector<KeywordSpan> spans;
    for (int at = 0; at < text.size();) {
        const int owner = colourOf[at];
        int end = at + 1;
        while (end < text.size() && colourOf[end] == owner)
            ++end;
        if (owner >= 0) {
            // Joins neighbours of one colour. "WARNINGS" is matched as the whole word and again as
            // WARNING inside it, which splits it at column 7; both parts are yellow, so one span
            // of 8 comes out.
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
