#include "ui/widget/BookmarkText.h"

#include "ui/widget/LogViewerPane.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace ui::widget {

namespace {

// Below this many lines bookmarks are found at once; above, on the thread pool.
constexpr int kInlineBookmarkLines = 20000;
constexpr int kBookmarkLinesPerTask = 1 << 15;
// Texts up to these sizes open at once; bigger ones on the thread pool.
constexpr qint64 kInlineLoadBytes = qint64(4) << 20;
constexpr int kInlineLoadLines = 100000;
constexpr int kLoadProgressMs = 100;

struct LoadResult
{
    LogViewerText text;
    QString error;
    bool ok = false;
};

int lineNumberDigits(qint64 number)
{
    return QString::number(number).size();
}

QVector<BookmarkText::Bookmark> findBookmarks(const LogViewerText& text, int first, int last,
                                              const QList<QRegExp>& marks,
                                              const QList<QRegExp>& ignores)
{
    // Each task matches with its own copies: a QRegExp keeps its last match.
    QList<QRegExp> bookmarkExpressions = marks;
    QList<QRegExp> ignoreExpressions = ignores;
    QVector<BookmarkText::Bookmark> found;
    const auto isBookmark = [&](const QString& line) {
        const auto matches = [&line](QRegExp& expression) {
            return expression.indexIn(line) >= 0;
        };
        return std::any_of(bookmarkExpressions.begin(), bookmarkExpressions.end(), matches) &&
               std::none_of(ignoreExpressions.begin(), ignoreExpressions.end(), matches);
    };
    // Blank lines may be most of a log: they are matched once.
    int blankIsBookmark = -1;
    text.forEachLine(first, last, [&](int index, const QString& line) {
        bool bookmark;
        if (line.isEmpty()) {
            if (blankIsBookmark < 0)
                blankIsBookmark = isBookmark(line) ? 1 : 0;
            bookmark = blankIsBookmark == 1;
        } else {
            bookmark = isBookmark(line);
        }
        if (bookmark)
            found.append({line, index});
    });
    return found;
}

QVector<BookmarkText::Bookmark> findAllBookmarks(const LogViewerText& text,
                                                 const QList<QRegExp>& marks,
                                                 const QList<QRegExp>& ignores)
{
    if (marks.isEmpty())
        return {};
    return text.mapLineRanges(kBookmarkLinesPerTask, [&](int first, int last) {
        return findBookmarks(text, first, last, marks, ignores);
    });
}

} // namespace

BookmarkText::BookmarkText(QWidget* parent)
    : QWidget(parent)
    , m_lines(std::make_shared<LogViewerText>())
    , m_font(QFontDatabase::systemFont(QFontDatabase::FixedFont))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* topRow = new QHBoxLayout;
    topRow->setContentsMargins(4, 3, 4, 3);
    m_lineNumbersBox = new QCheckBox(QStringLiteral("Show line numbers"), this);
    m_lineNumbersBox->setObjectName(QStringLiteral("showLineNumbers"));
    m_lineNumbersBox->setChecked(m_showLineNumbers);
    m_filterEdit = new QLineEdit(this);
    m_filterEdit->setObjectName(QStringLiteral("filterEdit"));
    m_filterEdit->setPlaceholderText(QStringLiteral("Filter..."));
    m_filterEdit->setClearButtonEnabled(true);
    topRow->addWidget(m_lineNumbersBox);
    topRow->addSpacerItem(new QSpacerItem(30, 5, QSizePolicy::Fixed, QSizePolicy::Minimum));
    topRow->addWidget(m_filterEdit);
    layout->addLayout(topRow);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("truncationNote"));
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setContentsMargins(6, 3, 6, 3);
    m_note->setAutoFillBackground(true);
    m_note->setBackgroundRole(QPalette::ToolTipBase);
    m_note->setForegroundRole(QPalette::ToolTipText);
    m_note->hide();
    layout->addWidget(m_note);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setHandleWidth(5);
    m_textView = new LogViewerPane(splitter);
    m_textView->setObjectName(QStringLiteral("textView"));
    m_textView->setFont(m_font);
    m_bookmarkList = new QListWidget(splitter);
    m_bookmarkList->setObjectName(QStringLiteral("bookmarkList"));
    m_bookmarkList->setUniformItemSizes(true);
    splitter->addWidget(m_textView);
    splitter->addWidget(m_bookmarkList);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    for (QWidget* expanding : {static_cast<QWidget*>(splitter), static_cast<QWidget*>(m_textView),
                               static_cast<QWidget*>(m_bookmarkList), static_cast<QWidget*>(this)})
        expanding->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(splitter);

    auto* bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(4, 3, 4, 3);
    bottomRow->addSpacerItem(
        new QSpacerItem(10, 5, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    m_refreshButton = new QPushButton(QStringLiteral("Refresh Log"), this);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    bottomRow->addWidget(m_refreshButton);
    layout->addLayout(bottomRow);

    m_refreshUnlockTimer = new QTimer(this);
    m_refreshUnlockTimer->setObjectName(QStringLiteral("refreshUnlockTimer"));
    m_refreshUnlockTimer->setSingleShot(true);
    m_refreshUnlockTimer->setInterval(kRefreshLockMs);
    connect(m_refreshUnlockTimer, &QTimer::timeout, m_refreshButton,
            [this] { m_refreshButton->setEnabled(true); });
    m_loadProgressTimer = new QTimer(this);
    m_loadProgressTimer->setInterval(kLoadProgressMs);
    connect(m_loadProgressTimer, &QTimer::timeout, this, &BookmarkText::showLoadProgress);

    connect(m_lineNumbersBox, &QCheckBox::stateChanged, this, [this](int state) {
        m_showLineNumbers = state == Qt::Checked;
        updateText();
    });
    connect(m_filterEdit, &QLineEdit::textChanged, this, [this] { updateText(); });
    connect(m_refreshButton, &QPushButton::released, this, &BookmarkText::refreshPressed);
    connect(m_bookmarkList, &QListWidget::clicked, this,
            qOverload<const QModelIndex&>(&BookmarkText::seekToBookmark));
    connect(m_bookmarkList, &QListWidget::currentRowChanged, this,
            qOverload<int>(&BookmarkText::seekToBookmark));
}

BookmarkText::~BookmarkText()
{
    if (m_loading)
        m_loading->cancelled = true;
}

void BookmarkText::setLines(const QStringList& lines)
{
    stopLoading();
    if (lines.size() <= kInlineLoadLines) {
        setLog(LogViewerText::fromLines(lines, m_maximumBytes));
        return;
    }
    loadInBackground(QString(), [lines, limit = m_maximumBytes](LogViewerText::Progress& progress,
                                                                LogViewerText* text, QString*) {
        *text = LogViewerText::fromLines(lines, limit, &progress);
        return true;
    });
}

void BookmarkText::setText(QByteArray utf8)
{
    stopLoading();
    if (utf8.size() <= kInlineLoadBytes) {
        setLog(LogViewerText::fromBytes(std::move(utf8), m_maximumBytes));
        return;
    }
    loadInBackground(QString(),
                     [utf8, limit = m_maximumBytes](LogViewerText::Progress& progress,
                                                    LogViewerText* text, QString*) mutable {
                         *text = LogViewerText::fromBytes(std::move(utf8), limit, &progress);
                         return true;
                     });
}

bool BookmarkText::loadFile(const QString& path)
{
    stopLoading();
    QString error;
    const std::shared_ptr<const LogViewerText::OpenFile> file =
        LogViewerText::OpenFile::open(path, &error);
    if (!file) {
        showReadError(path, error);
        return false;
    }
    if (file->size() > kInlineLoadBytes) {
        loadInBackground(path, [file, limit = m_maximumBytes](LogViewerText::Progress& progress,
                                                              LogViewerText* text, QString* error) {
            return LogViewerText::fromFile(*file, limit, text, error, &progress);
        });
        return true;
    }
    LogViewerText text;
    if (!LogViewerText::fromFile(*file, m_maximumBytes, &text, &error)) {
        showReadError(path, error);
        return false;
    }
    setLog(std::move(text));
    return true;
}

void BookmarkText::stopLoading()
{
    ++m_loadGeneration;
    m_pendingScroll = PendingScroll::None;
    if (!m_loading)
        return;
    m_loading->cancelled = true;
    m_loading.reset();
    m_loadProgressTimer->stop();
    m_textView->viewport()->setCursor(Qt::IBeamCursor);
}

void BookmarkText::loadInBackground(const QString& what, Build build)
{
    auto progress = std::make_shared<LogViewerText::Progress>();
    const quint64 generation = m_loadGeneration;
    setLog(LogViewerText());
    m_loading = progress;
    m_loadingWhat = what;
    m_textView->viewport()->setCursor(Qt::BusyCursor);
    showLoadProgress();
    m_loadProgressTimer->start();

    auto* watcher = new QFutureWatcher<LoadResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_loadGeneration)
            return; // a newer text owns the view
        LoadResult result = watcher->result();
        const PendingScroll scroll = m_pendingScroll;
        const QString what = m_loadingWhat;
        stopLoading();
        if (!result.ok) {
            showReadError(what, result.error);
            return;
        }
        setLog(std::move(result.text));
        if (scroll == PendingScroll::Top)
            scrollToTop();
        else if (scroll == PendingScroll::Bottom)
            scrollToBottom();
    });
    watcher->setFuture(QtConcurrent::run([progress, build = std::move(build)] {
        LoadResult result;
        result.ok = build(*progress, &result.text, &result.error);
        return result;
    }));
}

void BookmarkText::showLoadProgress()
{
    if (!m_loading)
        return;
    const qint64 total = m_loading->total;
    const int percent = total > 0 ? int(qBound<qint64>(0, 100 * m_loading->done / total, 100)) : 0;
    const QString what = m_loadingWhat.isEmpty() ? QStringLiteral("the log")
                                                 : QStringLiteral("the log %1").arg(m_loadingWhat);
    m_note->setText(QStringLiteral("Opening %1: %2%").arg(what).arg(percent));
    m_note->show();
}

void BookmarkText::showReadError(const QString& path, const QString& error)
{
    setLog(LogViewerText());
    m_note->setText(QStringLiteral("Could not read the log %1: %2").arg(path, error));
    m_note->show();
}

void BookmarkText::setLog(LogViewerText text)
{
    m_lines = std::make_shared<const LogViewerText>(std::move(text));
    m_textView->setHighlightedLine(-1);
    updateNote();
    updateText();
    // Bookmarks depend on the lines and expressions only: a filter change keeps them.
    QTimer::singleShot(1, this, &BookmarkText::processRegexes);
}

int BookmarkText::lineCount() const
{
    return m_lines->lineCount();
}

int BookmarkText::firstLineNumber() const
{
    return qMax(0, m_lines->omittedLines()) + 1;
}

void BookmarkText::updateNote()
{
    if (!m_lines->isTruncated()) {
        m_note->hide();
        return;
    }
    const QLocale locale;
    QString note = QStringLiteral("This log is %1; only its last %2 are shown")
                       .arg(locale.formattedDataSize(m_lines->totalBytes()),
                            locale.formattedDataSize(m_lines->heldBytes()));
    if (m_lines->omittedLines() >= 0)
        note += QStringLiteral(", from line %1 on.").arg(locale.toString(firstLineNumber()));
    else
        note += QStringLiteral(". Line numbers count from the first line shown.");
    m_note->setText(note);
    m_note->show();
}

void BookmarkText::updateText()
{
    const int scrollValue = m_textView->verticalScrollBar()->value();
    const QString filter = m_filterEdit->text();
    const int lastNumber = firstLineNumber() + m_lines->lineCount() - 1;
    QVector<int> shown;
    if (!filter.isEmpty())
        shown = m_lines->linesContaining(filter);
    m_textView->setUpdatesEnabled(false);
    m_textView->setHighlightedLine(-1);
    m_textView->setFont(m_font);
    m_textView->setContent(m_lines, std::move(shown), filter.isEmpty(), m_showLineNumbers,
                           firstLineNumber(), lineNumberDigits(lastNumber + 1));
    m_textView->setUpdatesEnabled(true);
    m_textView->verticalScrollBar()->setValue(scrollValue);
}

void BookmarkText::addBookmarkRegex(const QRegExp& expression)
{
    m_bookmarkRegexes.append(expression);
}

void BookmarkText::addIgnoreRegex(const QRegExp& expression)
{
    m_ignoreRegexes.append(expression);
}

void BookmarkText::clearRegexes()
{
    m_bookmarkRegexes.clear();
    m_ignoreRegexes.clear();
}

void BookmarkText::processRegexes()
{
    const int generation = ++m_scanGeneration;
    m_bookmarks.clear();
    m_bookmarkList->clear();
    const std::shared_ptr<const LogViewerText> text = m_lines;
    if (text->lineCount() <= kInlineBookmarkLines) {
        m_findingBookmarks = false;
        listBookmarks(findAllBookmarks(*text, m_bookmarkRegexes, m_ignoreRegexes));
        return;
    }
    m_findingBookmarks = true;
    auto* watcher = new QFutureWatcher<QVector<Bookmark>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_scanGeneration)
            return; // a newer text or newer expressions
        m_findingBookmarks = false;
        listBookmarks(watcher->result());
    });
    watcher->setFuture(
        QtConcurrent::run([text, marks = m_bookmarkRegexes, ignores = m_ignoreRegexes] {
            return findAllBookmarks(*text, marks, ignores);
        }));
}

void BookmarkText::listBookmarks(const QVector<Bookmark>& found)
{
    const int listed = qMin(found.size(), kMaxListedBookmarks);
    m_bookmarks.reserve(listed);
    const int first = firstLineNumber();
    const int width = listed > 0 ? lineNumberDigits(first + found.at(listed - 1).line) : 0;
    m_bookmarkList->setUpdatesEnabled(false);
    const QSignalBlocker quiet(m_bookmarkList);
    for (int index = 0; index < listed; ++index) {
        const Bookmark& bookmark = found.at(index);
        m_bookmarks.append(bookmark);
        auto* item = new QListWidgetItem(QStringLiteral("%1: %2").arg(
            QString::number(first + bookmark.line).rightJustified(width), bookmark.text));
        item->setFont(m_font);
        m_bookmarkList->addItem(item);
    }
    if (found.size() > listed) {
        auto* more = new QListWidgetItem(
            QStringLiteral("... and %1 more bookmarks; use the filter to find them")
                .arg(QLocale().toString(found.size() - listed)));
        more->setFlags(Qt::NoItemFlags);
        m_bookmarkList->addItem(more);
    }
    m_bookmarkList->setUpdatesEnabled(true);
}

void BookmarkText::seekToBookmark(const QModelIndex& index)
{
    seekToBookmark(index.row());
}

void BookmarkText::seekToBookmark(int row)
{
    if (m_bookmarks.isEmpty() || row >= m_bookmarks.size())
        return;
    const Bookmark& bookmark = m_bookmarks.at(qBound(0, row, m_bookmarks.size() - 1));
    // A line the filter hides: the next line shown.
    m_textView->ensureRowVisible(m_textView->rowOfLine(bookmark.line), true);
    m_textView->setHighlightedLine(bookmark.line);
}

void BookmarkText::refreshPressed()
{
    m_refreshButton->setEnabled(false);
    emit refreshLogs();
    m_refreshUnlockTimer->start();
}

void BookmarkText::setControlsDisabled(bool disabled)
{
    m_textView->setDisabled(disabled);
    m_bookmarkList->setDisabled(disabled);
    m_filterEdit->setDisabled(disabled);
}

void BookmarkText::scrollToTop()
{
    if (isLoading())
        m_pendingScroll = PendingScroll::Top;
    else
        m_textView->setTopRow(0);
}

void BookmarkText::scrollToBottom()
{
    if (isLoading())
        m_pendingScroll = PendingScroll::Bottom;
    else
        m_textView->setTopRow(m_textView->verticalScrollBar()->maximum());
}

void BookmarkText::setFontSize(int pointSize)
{
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_font.setPointSize(pointSize);
    m_textView->setFont(m_font);
    for (int row = 0; row < m_bookmarkList->count(); ++row)
        m_bookmarkList->item(row)->setFont(m_font);
}

} // namespace ui::widget
