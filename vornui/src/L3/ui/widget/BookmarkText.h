#pragma once

#include "ui/widget/LogViewerText.h"

#include <QFont>
#include <QList>
#include <QRegExp>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QModelIndex;
class QPushButton;
class QTimer;

namespace ui::widget {

class LogViewerPane;

// The read-only log view of the job output panes: numbered lines in a fixed-width font, a filter,
// the farm's keywords in colour, and bookmarks for the lines that match a bookmark expression and
// no ignore expression. Logs of any size open at once: the view draws only the lines in sight,
// and a big log is opened and its bookmarks found on the thread pool while the pane shows how far
// it got. A log over the byte limit shows its tail with a note saying so.
class BookmarkText : public QWidget
{
    Q_OBJECT

public:
    struct Bookmark
    {
        QString text;
        int line = 0; // index in the text held, from 0
    };

    static constexpr qint64 kDefaultMaximumBytes = qint64(256) << 20;
    // More bookmarks than this are counted, not listed.
    static constexpr int kMaxListedBookmarks = 10000;
    static constexpr int kRefreshLockMs = 3000;

    explicit BookmarkText(QWidget* parent = nullptr);
    ~BookmarkText() override;

    // A big text opens on the thread pool: the view shows its lines once it is open, and a newer
    // text replaces it at once.
    void setLines(const QStringList& lines);
    // The log as UTF-8 bytes, split on "\n"; held without a copy.
    void setText(QByteArray utf8);
    // Reads the log from a file, at most the byte limit from its end; false when it cannot be
    // opened. A read that fails on the pool shows its reason in the pane.
    bool loadFile(const QString& path);
    bool isLoading() const { return m_loading != nullptr; }
    // Longer logs show their tail; a negative limit shows everything. Applies to the next text.
    void setMaximumBytes(qint64 bytes) { m_maximumBytes = bytes; }
    qint64 maximumBytes() const { return m_maximumBytes; }

    void addBookmarkRegex(const QRegExp& expression);
    void addIgnoreRegex(const QRegExp& expression);
    void clearRegexes();

    void setControlsDisabled(bool disabled);
    void scrollToTop();
    void scrollToBottom();
    void setFontSize(int pointSize);

    int lineCount() const;
    QList<Bookmark> bookmarks() const { return m_bookmarks; }
    bool isFindingBookmarks() const { return m_findingBookmarks; }
    LogViewerPane* textView() const { return m_textView; }

signals:
    void refreshLogs();

public slots:
    void processRegexes();
    void seekToBookmark(const QModelIndex& index);
    void seekToBookmark(int row);
    void refreshPressed();

private:
    enum class PendingScroll { None, Top, Bottom };
    using Build = std::function<bool(LogViewerText::Progress&, LogViewerText*, QString*)>;

    void stopLoading();
    void loadInBackground(const QString& what, Build build);
    void showLoadProgress();
    void showReadError(const QString& path, const QString& error);
    void setLog(LogViewerText text);
    void updateText();
    void updateNote();
    void listBookmarks(const QVector<Bookmark>& found);
    int firstLineNumber() const;

    QList<QRegExp> m_bookmarkRegexes;
    QList<QRegExp> m_ignoreRegexes;
    QList<Bookmark> m_bookmarks;
    std::shared_ptr<const LogViewerText> m_lines;
    QFont m_font;
    LogViewerPane* m_textView = nullptr;
    QListWidget* m_bookmarkList = nullptr;
    QLineEdit* m_filterEdit = nullptr;
    QCheckBox* m_lineNumbersBox = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QTimer* m_refreshUnlockTimer = nullptr;
    QTimer* m_loadProgressTimer = nullptr;
    std::shared_ptr<LogViewerText::Progress> m_loading; // the text opening on the pool
    QString m_loadingWhat;
    quint64 m_loadGeneration = 0;
    PendingScroll m_pendingScroll = PendingScroll::None;
    bool m_showLineNumbers = true;
    qint64 m_maximumBytes = kDefaultMaximumBytes;
    int m_scanGeneration = 0;
    bool m_findingBookmarks = false;
};

} // namespace ui::widget
