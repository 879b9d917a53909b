#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QtConcurrent>

#include <atomic>
#include <cstring>
#include <memory>
#include <type_traits>

namespace ui::widget {

// Runs work(first, last) over ranges of perRange items of 0..count on the thread pool and
// returns when all are done; a thread that waits helps with the rest. One core is left to the
// window's thread, so that it goes on answering while a big log is worked on.
template<class Work> void forEachRange(int count, int perRange, Work work)
{
    const int ranges = count > 0 ? (count - 1) / perRange + 1 : 0;
    const int workers = qMin(ranges, qMax(1, QThread::idealThreadCount() - 1));
    std::atomic<int> next{0};
    const auto takeRanges = [&] {
        for (int range = next++; range < ranges; range = next++)
            work(int(qint64(range) * perRange),
                 int(qMin<qint64>(count, qint64(range + 1) * perRange)));
    };
    QVector<QFuture<void>> running;
    for (int worker = 0; worker < workers; ++worker)
        running.append(QtConcurrent::run(takeRanges));
    for (QFuture<void>& future : running)
        future.waitForFinished();
}

// A log held once as UTF-8 bytes with a sparse index of its lines, so that a 100 MB log costs
// little more than its size even when most of its lines are blank; a line becomes a QString only
// when it is shown or searched. Logs longer than a byte limit keep their tail, cut at a line
// start.
class LogViewerText
{
public:
    // Lines longer than this are cut when decoded; a view cannot show more anyway.
    static constexpr int kMaxLineLength = 32768;
    // The index keeps the start of one line per block of lines: a block ends after this many
    // lines, or at the first line that starts this many bytes past the block's start, so that
    // finding a line reads at most one block.
    static constexpr int kBlockLines = 128;
    static constexpr int kBlockBytes = 8192;
    // A text is indexed in pieces of this many bytes, side by side on the thread pool.
    static constexpr int kIndexSegmentBytes = 4 << 20;

    // How far a build on another thread got, in units of work, and a request to stop it. A
    // stopped build returns an empty text.
    struct Progress
    {
        std::atomic<qint64> done{0};
        std::atomic<qint64> total{0};
        std::atomic<bool> cancelled{false};
    };

    LogViewerText() = default;

    // One entry per line, as a text split on "\n" with empty parts kept.
    static LogViewerText fromLines(const QStringList& lines, qint64 maxBytes,
                                   Progress* progress = nullptr);
    static LogViewerText fromBytes(QByteArray bytes, qint64 maxBytes, Progress* progress = nullptr);
    // A log file opened for reading without waiting on what its path names (a FIFO would hold
    // the reader for good): a regular file only, and every read goes through this descriptor,
    // never the path again, which may name something else by then.
    class OpenFile
    {
    public:
        // Null with the reason when the path cannot be opened or names no regular file.
        static std::shared_ptr<const OpenFile> open(const QString& path, QString* error);
        ~OpenFile();
        OpenFile(const OpenFile&) = delete;
        OpenFile& operator=(const OpenFile&) = delete;
        int handle() const { return m_handle; }
        // The size when it was opened.
        qint64 size() const { return m_size; }

    private:
        OpenFile(int handle, qint64 size)
            : m_handle(handle)
            , m_size(size)
        {
        }
        int m_handle;
        qint64 m_size;
    };

    // Reads at most maxBytes from the file's end; false with the reason when it cannot be read.
    static bool fromFile(const OpenFile& file, qint64 maxBytes, LogViewerText* text, QString* error,
                         Progress* progress = nullptr);
    // The same for the file a path names, opened as OpenFile opens it.
    static bool fromFile(const QString& path, qint64 maxBytes, LogViewerText* text, QString* error,
                         Progress* progress = nullptr);

    int lineCount() const { return m_lineCount; }
    bool isEmpty() const { return lineCount() == 0; }
    QString line(int index) const;
    // The longest line in bytes, at most kMaxLineLength.
    int longestLine() const { return m_longest; }
    // The memory the line index takes, in bytes.
    qint64 indexBytes() const { return m_blocks.capacity() * qint64(sizeof(Block)); }

    // What the byte limit left out: the size of the whole log and the lines dropped before the
    // first line held (-1 when unknown, as for a file read from its tail).
    bool isTruncated() const { return m_totalBytes > m_bytes.size(); }
    qint64 totalBytes() const { return m_totalBytes; }
    qint64 heldBytes() const { return m_bytes.size(); }
    int omittedLines() const { return m_omittedLines; }

    // Calls visit(index, text) for the lines first .. last - 1 in order, each decoded as line()
    // decodes it; a walk finds each line from the one before.
    template<class Visit> void forEachLine(int first, int last, Visit visit) const
    {
        forEachLineBytes(first, last, [&visit](int index, const char* begin, const char* end) {
            visit(index, decode(begin, end));
        });
    }

    // Runs part(first, last) over ranges of linesPerPart lines on the thread pool and joins the
    // vectors it returns, in line order.
    template<class Part>
    auto mapLineRanges(int linesPerPart, Part part) const -> std::invoke_result_t<Part, int, int>
    {
        using Result = std::invoke_result_t<Part, int, int>;
        QVector<Result> results((lineCount() + linesPerPart - 1) / linesPerPart);
        forEachRange(lineCount(), linesPerPart, [&](int first, int last) {
            results[first / linesPerPart] = part(first, last);
        });
        Result all;
        for (const Result& result : results)
            all += result;
        return all;
    }

    // Indexes of the lines that contain the needle, ignoring case; an empty needle matches all.
    QVector<int> linesContaining(const QString& needle) const;

private:
    // The first line of a block and where it starts; a held text is under 2^31 bytes.
    struct Block
    {
        quint32 line;
        quint32 start;
    };

    struct SegmentIndex;

    // visit(index, begin, end) with the line's bytes, its line break left out.
    template<class Visit> void forEachLineBytes(int first, int last, Visit visit) const
    {
        if (first < 0 || first >= last || last > lineCount())
            return;
        const char* const end = m_bytes.constData() + m_bytes.size();
        const char* at = lineStart(first);
        for (int index = first; index < last; ++index) {
            const char* lineEnd = findLineEnd(at, end);
            visit(index, at, lineEnd);
            at = lineEnd + 1;
        }
    }

    void index(Progress* progress);
    const char* lineStart(int index) const;
    static const char* findLineEnd(const char* at, const char* end)
    {
        if (at < end && *at == '\n')
            return at; // blank lines are common enough to skip the call
        const auto* found = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        return found ? found : end;
    }
    static QString decode(const char* begin, const char* end);

    QByteArray m_bytes;
    QVector<Block> m_blocks; // in line order, the first at line 0
    int m_lineCount = 0;
    int m_longest = 0;
    qint64 m_totalBytes = 0;
    int m_omittedLines = 0;
};

// A run of characters of a shown line drawn in a keyword's colour.
struct KeywordSpan
{
    int start = 0;
    int length = 0;
    QColor colour;
};

// The farm's keywords in a line, coloured anywhere they occur (also inside longer words). An
// earlier keyword of the table wins where two overlap, and a later one may only colour text that
// lies wholly inside or wholly outside each earlier match.
QVector<KeywordSpan> keywordSpans(const QString& text);

} // namespace ui::widget
