#pragma once

#include "ui/widget/LogViewerText.h"

#include <QAbstractScrollArea>
#include <QPoint>

#include <memory>
#include <utility>

namespace ui::widget {

// Shows a LogViewerText without copying it: the vertical scroll bar counts rows and a paint
// decodes, numbers and colours only the rows in view, so the size of the log costs nothing here.
// Rows are the lines a filter kept; text can be selected by mouse and copied.
class LogViewerPane : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit LogViewerPane(QWidget* parent = nullptr);

    // shownLines: the line indexes to show, ascending; empty with showAll for every line.
    // firstNumber is the number of the text's line 0; numberWidth the digits of every number.
    void setContent(std::shared_ptr<const LogViewerText> text, QVector<int> shownLines,
                    bool showAll, bool showNumbers, int firstNumber, int numberWidth);

    int rowCount() const;
    // A row as shown: right-aligned number, ":  " and the line (tabs expanded), or the line.
    QString rowText(int row) const;
    int lineOfRow(int row) const;
    // The first row showing the line or a later one; -1 when none.
    int rowOfLine(int line) const;

    int topRow() const;
    int visibleRowCount() const;
    void setTopRow(int row);
    // Scrolls the least needed to show the row, or puts it in the middle.
    void ensureRowVisible(int row, bool centre);

    // A full-width background behind one line of the text; -1 for none.
    void setHighlightedLine(int line);
    int highlightedLine() const { return m_highlightedLine; }

    QString selectedText() const;
    void selectAll();
    void clearSelection();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Position
    {
        int row = 0;
        int column = 0;
    };

    void updateScrollBars();
    int lineHeight() const;
    qreal characterWidth() const;
    int prefixLength() const;
    Position positionAt(const QPoint& point) const;
    std::pair<Position, Position> orderedSelection() const;
    bool hasSelection() const;
    void copySelection() const;

    std::shared_ptr<const LogViewerText> m_text;
    QVector<int> m_shownLines;
    bool m_showAll = true;
    bool m_showNumbers = true;
    int m_firstNumber = 1;
    int m_numberWidth = 1;
    int m_highlightedLine = -1;
    Position m_anchor;
    Position m_cursor;
    bool m_selecting = false;
};

} // namespace ui::widget
