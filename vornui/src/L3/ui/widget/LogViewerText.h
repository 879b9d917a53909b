#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtConcurrent>

#include <type_traits>

namespace ui::widget {

// Runs work(first, last) over ranges of perRange items of 0..count on the thread pool and
// returns when all are done; a pool thread that waits helps with the rest.
template<class Work> void forEachRange(int count, int perRange, Work work)
{
    QVector<QFuture<void>> running;
    for (int first = 0; first < count; first += perRange)
        running.append(QtConcurrent::run(
            [&work, first, last = qMin(count, first + perRange)] { work(first, last); }));
    for (QFuture<void>& future : running)
        future.waitForFinished();
}

// A log held once as UTF-8 bytes with the offset of every line start, so that a 100 MB log costs
// little more than its size; a line becomes a QString only when it is shown or searched. Logs
// longer than a byte limit keep their tail, cut at a line start.
class LogViewerText
{
public:
    // Lines longer than this are cut when decoded; a view cannot show more anyway.
    static constexpr int kMaxLineLength = 32768;

    LogViewerText() = default;

    // One entry per line, as a text split on "\n" with empty parts kept.
    static LogViewerText fromLines(const QStringList& lines, qint64 maxBytes);
    static LogViewerText fromBytes(QByteArray bytes, qint64 maxBytes);
    // Reads at most maxBytes from the file's end; false with the reason when it cannot be read.
    static bool fromFile(const QString& path, qint64 maxBytes, LogViewerText* text, QString* error);

    int lineCount() const { return m_starts.size() - 1; }
    bool isEmpty() const { return lineCount() == 0; }
    QString line(int index) const;
    // The longest line in bytes, at most kMaxLineLength.
    int longestLine() const { return m_longest; }

    // What the byte limit left out: the size of the whole log and the lines dropped before the
    // first line held (-1 when unknown, as for a file read from its tail).
    bool isTruncated() const { return m_totalBytes > m_bytes.size(); }
    qint64 totalBytes() const { return m_totalBytes; }
    qint64 heldBytes() const { return m_bytes.size(); }
    int omittedLines() const { return m_omittedLines; }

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
    void index();

    QByteArray m_bytes;
    QVector<qint64> m_starts; // one per line, plus the end of the text plus one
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
