// Logs opened in the log view with the default keyword colours and bookmark expressions.
//   bench_logviewer [MB] [KIND...]   (default 256 MB, the view's byte limit; kinds blank columns)
// KIND "blank" is a log of blank lines only, "columns" one of 80-character lines: the file is
// opened as the Administration pane opens a log, and printed are the seconds until it is shown,
// the growth of the peak memory (VmHWM) beside the file's size, and the window's longest stall
// (the longest gap between ticks of a 10 ms timer while the log opens and its bookmarks are
// found). Stock for these: QFile::readAll and QByteArray::split('\n') on the window's thread, on
// a 16 MB slice of the same log, scaled to the whole size (its stall is the whole call).
// KIND "render" is a generated job log: seconds until it is shown, a jump to its middle drawn,
// bookmarks listed and a filter applied, from the file and from the log cache's lines; stock is
// QPlainTextEdit::setPlainText on the whole log.
// Each variant runs in a process of its own so that peak memory is its own.
#include "ui/widget/BookmarkText.h"
#include "ui/widget/LogViewerPane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int kStockTimeoutSeconds = 180;
constexpr qint64 kStockSliceBytes = qint64(16) << 20;

// The process's peak resident size so far, in MB.
double highWaterMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The longest gap between the ticks of a 10 ms timer on the window's thread.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_clock.nsecsElapsed() > m_longest) {
                m_longest = m_clock.nsecsElapsed();
                m_longestEnd = m_since.nsecsElapsed();
            }
            m_clock.restart();
        });
        m_clock.start();
        m_since.start();
        m_timer.start();
    }
    double longestMilliseconds() const { return qMax(m_longest, m_clock.nsecsElapsed()) / 1e6; }
    // When the longest gap ended, in seconds from the start.
    double longestEndSeconds() const { return m_longestEnd / 1e9; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
    qint64 m_longestEnd = 0;
};

// kind "blank": line breaks only; "columns": 80 characters and a line break per line.
void writeSimpleLog(const QString& path, qint64 bytes, bool blank)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block;
    if (blank) {
        block = QByteArray(1 << 20, '\n');
    } else {
        for (int line = 0; block.size() < (1 << 20); ++line)
            block += QByteArray("frame ") + QByteArray::number(line).rightJustified(7, '0') +
                     ": rendering tile 3/16 INFO sample pass 12 of 64, 0.4 s  " +
                     QByteArray(11, char('a' + line % 26)) + '\n';
    }
    for (qint64 written = 0; written < bytes;) {
        const qint64 piece = qMin<qint64>(block.size(), bytes - written);
        file.write(block.constData(), piece);
        written += piece;
    }
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A render log as the farm writes it: work requests, tiles, and now and then a warning, an
// error, a command or a retry, which the default expressions bookmark.
void writeLog(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block;
    qint64 written = 0;
    for (int frame = 1; written < bytes; ++frame) {
        const QByteArray stamp =
            "[Dec 17, 2026 08:" + QByteArray::number(frame % 60).rightJustified(2, '0') +
            ":00] render0042[" + QByteArray::number(4100 + frame % 7) + "]: ";
        block += stamp + "requesting work for: 1234.0\n";
        block += stamp + "got work: 1234:frame" + QByteArray::number(frame) + " - running\n";
        block += stamp + "COMMAND: render -s " + QByteArray::number(frame) + " -e " +
                 QByteArray::number(frame) + " /projects/show/shot_042/lighting_v012.mb\n";
        for (int tile = 1; tile <= 16; ++tile)
            block += stamp + "frame " + QByteArray::number(frame) + ": rendering tile " +
                     QByteArray::number(tile) + "/16, 6.25% of the samples INFO ok\n";
        if (frame % 50 == 0)
            block += stamp + "WARNING: texture /tex/wall_diffuse.exr missing, using grey\n";
        if (frame % 200 == 0)
            block += stamp + "Error: out of memory on tile 7, retry/requeue\n";
        block += stamp + "frame " + QByteArray::number(frame) + ": wrote /render/shot_042/beauty." +
                 QByteArray::number(frame).rightJustified(4, '0') + ".exr\n";
        block += stamp + "SUMMARY of ERRORS: none\n";
        if (block.size() > (1 << 20) || written + block.size() >= bytes) {
            const QByteArray piece = block.left(int(qMin<qint64>(block.size(), bytes - written)));
            file.write(piece);
            written += piece.size();
            block.clear();
        }
    }
}

void addDefaultExpressions(ui::widget::BookmarkText& view)
{
    for (const char* pattern : {"Error", "Warning", "COMMAND:", "retry/requeue"})
        view.addBookmarkRegex(QRegExp(QLatin1String(pattern), Qt::CaseInsensitive));
    for (const char* pattern : {"SUMMARY of ERRORS", "No errors"})
        view.addIgnoreRegex(QRegExp(QLatin1String(pattern), Qt::CaseInsensitive));
}

void print(const char* variant, const char* figure, double value, const char* unit)
{
    std::printf("%s %s: %.3f %s\n", variant, figure, value, unit);
    std::fflush(stdout);
}

// Shown: laid out and painted once with the whole log scrollable.
int runViewer(const QString& path, bool asLines)
{
    const char* name = asLines ? "viewer-lines" : "viewer-file";
    const double baseline = peakMegabytes();
    ui::widget::BookmarkText view;
    view.resize(1200, 800);
    addDefaultExpressions(view);
    view.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    if (asLines) {
        // The log cache's form: one string per line.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        print(name, "split into lines (not the view's)", clock.nsecsElapsed() / 1e9, "s");
        clock.restart();
        view.setLines(lines);
    } else {
        view.loadFile(path);
    }
    // A big log opens on the pool.
    while (view.isLoading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    view.textView()->viewport()->repaint();
    const double shown = clock.nsecsElapsed() / 1e9;
    QScrollBar* bar = view.textView()->verticalScrollBar();
    clock.restart();
    bar->setValue(bar->maximum() / 2);
    view.textView()->viewport()->repaint();
    const double jump = clock.nsecsElapsed() / 1e9;
    clock.restart();
    // The search starts from the event loop once the text is shown.
    while (!view.isFindingBookmarks() && clock.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    while (view.isFindingBookmarks())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double bookmarks = clock.nsecsElapsed() / 1e9;

    clock.restart();
    view.findChild<QLineEdit*>(QStringLiteral("filterEdit"))
        ->setText(QStringLiteral("Frame 5000:"));
    view.textView()->viewport()->repaint();
    const double filtered = clock.nsecsElapsed() / 1e9;
    const int filteredRows = view.textView()->rowCount();

    print(name, "shown and scrollable", shown, "s");
    print(name, "jump to the middle drawn", jump, "s");
    print(name, "bookmarks listed after", bookmarks, "s");
    print(name, "lines", view.lineCount(), "");
    print(name, "bookmarks listed", view.bookmarks().size(), "");
    print(name, "filter typed and drawn", filtered, "s");
    print(name, "lines the filter kept", filteredRows, "");
    print(name, "peak memory", peakMegabytes(), "MB");
    print(name, "peak memory before the log", baseline, "MB");
    return 0;
}

int runStock(const QString& path)
{
    const double baseline = peakMegabytes();
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(1200, 800);
    edit.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    edit.setPlainText(QString::fromUtf8(file.readAll()));
    edit.viewport()->repaint();
    const double shown = clock.nsecsElapsed() / 1e9;
    clock.restart();
    edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum() / 2);
    edit.viewport()->repaint();
    print("stock", "shown and scrollable", shown, "s");
    print("stock", "jump to the middle drawn", clock.nsecsElapsed() / 1e9, "s");
    print("stock", "peak memory", peakMegabytes(), "MB");
    print("stock", "peak memory before the log", baseline, "MB");
    return 0;
}

// Opens the file as the Administration pane does and waits, with the event loop running, until
// it is shown and its bookmarks are found.
int runOpen(const QString& path)
{
    const char* name = "viewer";
    ui::widget::BookmarkText view;
    view.resize(1200, 800);
    addDefaultExpressions(view);
    view.show();
    QApplication::processEvents();
    const double baseline = highWaterMegabytes();

    StallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    view.loadFile(path);
    view.scrollToBottom();
    while (view.isLoading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    view.textView()->viewport()->repaint();
    const double shown = clock.nsecsElapsed() / 1e9;
    clock.restart();
    while (!view.isFindingBookmarks() && clock.elapsed() < 100)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    while (view.isFindingBookmarks())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const double bookmarks = clock.nsecsElapsed() / 1e9;

    print(name, "shown", shown, "s");
    print(name, "bookmarks found after", bookmarks, "s");
    print(name, "lines", view.lineCount(), "");
    print(name, "longest stall", stalls.longestMilliseconds(), "ms");
    print(name, "longest stall ended after", stalls.longestEndSeconds(), "s");
    print(name, "peak memory growth", highWaterMegabytes() - baseline, "MB");
    return 0;
}

// Stock: the whole slice read and split into lines at once on the window's thread.
int runSplit(const QString& path)
{
    const char* name = "stock";
    const double baseline = highWaterMegabytes();
    QElapsedTimer clock;
    clock.start();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.read(kStockSliceBytes);
    const QList<QByteArray> lines = bytes.split('\n');
    const double seconds = clock.nsecsElapsed() / 1e9;
    print(name, "slice", bytes.size() / double(1 << 20), "MB");
    print(name, "shown", seconds, "s");
    print(name, "lines", lines.size(), "");
    print(name, "longest stall", seconds * 1000, "ms");
    print(name, "peak memory growth", highWaterMegabytes() - baseline, "MB");
    return 0;
}

// Runs one variant in a child process and returns its figures by name.
QMap<QString, double> runChild(const QString& variant, const QString& path, int timeoutSeconds)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--variant"), variant, path});
    QMap<QString, double> figures;
    if (!child.waitForFinished(timeoutSeconds * 1000)) {
        child.kill();
        child.waitForFinished();
        std::printf("%s: did not finish within %d s\n", qPrintable(variant), timeoutSeconds);
        figures.insert(QStringLiteral("timed out"), timeoutSeconds);
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        std::printf("%s\n", line.constData());
        const int colon = line.lastIndexOf(':');
        const QByteArray figure = line.left(colon).mid(line.indexOf(' ') + 1);
        figures.insert(QString::fromUtf8(figure),
                       line.mid(colon + 1).trimmed().split(' ').value(0).toDouble());
    }
    std::fflush(stdout);
    return figures;
}

void runRender(const QString& path, double logMegabytes)
{
    const auto file = runChild(QStringLiteral("viewer-file"), path, 600);
    const auto lines = runChild(QStringLiteral("viewer-lines"), path, 600);
    const auto stock = runChild(QStringLiteral("stock"), path, kStockTimeoutSeconds);
    const QString shown = QStringLiteral("shown and scrollable");
    const QString peak = QStringLiteral("peak memory");
    std::printf("viewer-file peak memory / log size: %.2f\n", file.value(peak) / logMegabytes);
    std::printf("viewer-lines peak memory / log size: %.2f\n", lines.value(peak) / logMegabytes);
    std::printf("stock peak memory / log size: %.2f\n", stock.value(peak) / logMegabytes);
    if (stock.contains(shown)) {
        std::printf("stock / viewer-file time to shown: %.1f\n",
                    stock.value(shown) / file.value(shown));
        std::printf("stock / viewer-lines time to shown: %.1f\n",
                    stock.value(shown) / lines.value(shown));
    } else {
        std::printf("stock / viewer-file time to shown: > %.1f\n",
                    kStockTimeoutSeconds / file.value(shown));
    }
}

void runSimple(const QString& path, double logMegabytes)
{
    const auto ours = runChild(QStringLiteral("open"), path, 600);
    const auto stock = runChild(QStringLiteral("split"), path, kStockTimeoutSeconds);
    const double scale = logMegabytes / qMax(1e-9, stock.value(QStringLiteral("slice")));
    const QString shown = QStringLiteral("shown");
    const QString stall = QStringLiteral("longest stall");
    const QString peak = QStringLiteral("peak memory growth");
    std::printf("stock scaled to %.0f MB (x %.1f): %.3f s, stall %.0f ms, peak memory growth "
                "%.0f MB\n",
                logMegabytes, scale, stock.value(shown) * scale, stock.value(stall) * scale,
                stock.value(peak) * scale);
    std::printf("viewer peak memory growth / log size: %.2f (goal <= 1.5 x log + 64 MB = %.0f "
                "MB)\n",
                ours.value(peak) / logMegabytes, 1.5 * logMegabytes + 64);
    std::printf("stock scaled / viewer time to shown: %.2f\n",
                stock.value(shown) * scale / ours.value(shown));
    std::printf("stock scaled / viewer longest stall: %.1f\n",
                stock.value(stall) * scale / ours.value(stall));
    std::printf("stock scaled / viewer peak memory growth: %.2f\n",
                stock.value(peak) * scale / qMax(1.0, ours.value(peak)));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.value(1) == QLatin1String("--variant")) {
        const QString variant = arguments.value(2);
        if (variant == QLatin1String("stock"))
            return runStock(arguments.value(3));
        if (variant == QLatin1String("open"))
            return runOpen(arguments.value(3));
        if (variant == QLatin1String("split"))
            return runSplit(arguments.value(3));
        return runViewer(arguments.value(3), variant == QLatin1String("viewer-lines"));
    }

    const int megabytes = arguments.size() > 1 ? arguments.at(1).toInt() : 256;
    QStringList kinds = arguments.mid(2);
    if (kinds.isEmpty())
        kinds = QStringList{QStringLiteral("blank"), QStringLiteral("columns")};
    const qint64 bytes = qint64(megabytes) << 20;
    const double logMegabytes = bytes / double(1 << 20);
    for (const QString& kind : kinds) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vorn_1234.0.out"));
        std::printf("== %s log, size: %.1f MB\n", qPrintable(kind), logMegabytes);
        std::fflush(stdout);
        if (kind == QLatin1String("render")) {
            writeLog(path, bytes);
            runRender(path, logMegabytes);
        } else {
            writeSimpleLog(path, bytes, kind == QLatin1String("blank"));
            runSimple(path, logMegabytes);
        }
        std::fflush(stdout);
    }
    return 0;
}
