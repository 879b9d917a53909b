/*
 * Draws a log as rows of equally wide characters and turns mouse points back into row and column
 * positions. The vertical scroll bar's value is the top row itself, while the horizontal one
 * counts pixels; painting and hit testing both start from these two values. Rows map to lines of
 * the text directly or through the filtered list, and rowText() builds the exact string that is
 * painted, measured, selected and copied. Selection columns therefore count the number prefix and
 * the expanded tabs. Whatever changes the rows, the font or the size has to go through
 * updateScrollBars().
 */
#include "ui/widget/LogViewerPane.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QtMath>

#include <algorithm>
#include <tuple>

namespace ui::widget {

namespace {

constexpr int kLogTextMargin = 4;
constexpr int kLogTabWidth = 8;

// Fills each tab up to the next multiple of eight columns: in "ab\tc" the tab becomes six spaces
// and c lands in column 8, while a tab already at column 8 adds a full eight. Stops count from the
// start of the line, since rowText() puts the number in front afterwards.
QString expandLogTabs(const QString& line)
{
    if (!line.contains(QLatin1Char('\t')))
        return line;
    QString expanded;
    expanded.reserve(line.size() + 16);
    for (const QChar c : line) {
        if (c == QLatin1Char('\t'))
            expanded.append(
                QString(kLogTabWidth - expanded.size() % kLogTabWidth, QLatin1Char(' ')));
        else
            expanded.append(c);
    }
    return expanded;
}

// Relative luminance of an sRGB colour, from 0 for black to 1 for white: each channel is made
// linear first, then weighted by how bright the eye sees it.
qreal keywordLuminance(const QColor& colour)
{
    const auto channel = [](qreal value) {
        return value <= 0.03928 ? value / 12.92 : qPow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The keyword colours suit a dark pane; on a light one, yellow is darkened until it reads.
QColor readableKeywordColour(QColor colour, const QColor& background)
{
    const qreal backgroundLuminance = keywordLuminance(background);
    // Stops at a contrast ratio of 3. Yellow on white starts near 1.07 and gets there after two
    // darkenings, at about 3.1. The limit on steps ends the loop for colours that never arrive:
    // black stays black however often it is lightened, as lighter() multiplies its brightness.
    for (int step = 0; step < 8; ++step) {
        const qreal lighter = qMax(keywordLuminance(colour), backgroundLuminance);
        const qreal darker = qMin(keywordLuminance(colour), backgroundLuminance);
        if ((lighter + 0.05) / (darker + 0.05) >= 3.0)
            break;
        colour = backgroundLuminance > 0.5 ? colour.darker(130) : colour.lighter(130);
    }
    return colour;
}

bool isLogWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

LogViewerPane::LogViewerPane(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(1);
}

// The old selection is dropped because its rows and columns belong to the previous content. The
// highlighted line is kept, so a caller showing another text has to set it anew.
void LogViewerPane::setContent(std::shared_ptr<const LogViewerText> text, QVector<int> shownLines,
                               bool showAll, bool showNumbers, int firstNumber, int numberWidth)
{
    m_text = std::move(text);
    m_shownLines = std::move(shownLines);
    m_showAll = showAll;
    m_showNumbers = showNumbers;
    m_firstNumber = firstNumber;
    m_numberWidth = numberWidth;
    clearSelection();
    updateScrollBars();
    viewport()->update();
}

int LogViewerPane::rowCount() const
{
    if (!m_text)
        return 0;
    return m_showAll ? m_text->lineCount() : m_shownLines.size();
}

// Gives -1 for a row outside the content. Rows being painted are in range, which is why a
// highlighted line of -1 matches none of them.
int LogViewerPane::lineOfRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return m_showAll ? row : m_shownLines.at(row);
}

int LogViewerPane::rowOfLine(int line) const
{
    if (m_showAll)
        return line >= 0 && line < rowCount() ? line : -1;
    const auto found = std::lower_bound(m_shownLines.cbegin(), m_shownLines.cend(), line);
    return found == m_shownLines.cend() ? -1 : int(found - m_shownLines.cbegin());
}

// The 3 is the length of the ":  " that rowText() inserts; the two must change together. A width
// of 4 turns number 37 into "  37:  ", seven characters.
int LogViewerPane::prefixLength() const
{
    return m_showNumbers ? m_numberWidth + 3 : 0;
}

QString LogViewerPane::rowText(int row) const
{
    const int line = lineOfRow(row);
    if (line < 0)
        return QString();
    const QString text = expandLogTabs(m_text->line(line));
    if (!m_showNumbers)
        return text;
    // rightJustified() pads but does not cut, so m_numberWidth has to fit the largest number
    // shown, or the text would start beyond prefixLength().
    return QString::number(m_firstNumber + line).rightJustified(m_numberWidth) +
           QLatin1String(":  ") + text;
}

// At least 1, because row calculations divide by it.
int LogViewerPane::lineHeight() const
{
    return qMax(1, fontMetrics().lineSpacing());
}

qreal LogViewerPane::characterWidth() const
{
    // Fractional: rounding a monospaced advance would open gaps between coloured pieces.
    return qMax<qreal>(1, QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0')));
}

int LogViewerPane::topRow() const
{
    return verticalScrollBar()->value();
}

// Counts whole rows only; a row cut off by the lower edge is painted but not included.
int LogViewerPane::visibleRowCount() const
{
    return qMax(1, viewport()->height() / lineHeight());
}

void LogViewerPane::setTopRow(int row)
{
    verticalScrollBar()->setValue(row);
}

// With 20 rows visible, centring row 50 makes row 40 the top. Without centring, a view starting at
// row 10 moves to row 31, so that row 50 is the last whole one. The scroll bar clamps results
// outside its range.
void LogViewerPane::ensureRowVisible(int row, bool centre)
{
    if (row < 0)
        return;
    const int visible = visibleRowCount();
    if (centre)
        setTopRow(row - visible / 2);
    else if (row < topRow())
        setTopRow(row);
    else if (row >= topRow() + visible)
        setTopRow(row - visible + 1);
}

void LogViewerPane::setHighlightedLine(int line)
{
    m_highlightedLine = line;
    viewport()->update();
}

void LogViewerPane::updateScrollBars()
{
    const int visible = visibleRowCount();
    verticalScrollBar()->setPageStep(visible);
    // The maximum is the top row that still fills the view: 100 rows with 30 visible scroll from 0
    // to 70.
    verticalScrollBar()->setRange(0, qMax(0, rowCount() - visible));
    const int longest = m_text ? m_text->longestLine() : 0;
    const int contentWidth =
        qCeil((prefixLength() + longest + 1) * characterWidth()) + 2 * kLogTextMargin;
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(qRound(characterWidth() * 4));
    horizontalScrollBar()->setRange(0, qMax(0, contentWidth - viewport()->width()));
}

void LogViewerPane::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const QColor textColour = colours.color(QPalette::Text);
    QColor numberColour = textColour;
    numberColour.setAlphaF(0.45);
    const QColor highlight = QColor(Qt::cyan).darker(200);
    const QColor background = colours.color(QPalette::Base);
    const int height = lineHeight();
    const qreal width = characterWidth();
    const int ascent = fontMetrics().ascent();
    const int scrollX = horizontalScrollBar()->value();
    const int x0 = kLogTextMargin - scrollX;
    // One column early and a few columns extra cover characters cut by either edge. At 8 pixels a
    // character, a scroll of 100 in an 800 pixel view gives first column 11 and 103 columns.
    const int firstColumn = qMax(0, int(scrollX / width) - 1);
    const int columnCount = int(viewport()->width() / width) + 3;
    const auto [selectionStart, selectionEnd] = orderedSelection();
    const bool selection = hasSelection();

    painter.setFont(font());
    const int rows = rowCount();
    for (int row = topRow(), y = 0; row < rows && y < viewport()->height(); ++row, y += height) {
        const bool highlighted = lineOfRow(row) == m_highlightedLine;
        const QColor& rowBackground = highlighted ? highlight : background;
        if (highlighted)
            painter.fillRect(QRect(0, y, viewport()->width(), height), highlight);
        const QString text = rowText(row);
        if (selection && row >= selectionStart.row && row <= selectionEnd.row) {
            const int from = row == selectionStart.row ? selectionStart.column : 0;
            // On rows before the last selected one the fill runs one column past the text,
            // standing for the selected line break; an empty row within a selection stays visible
            // this way.
            const int to = row == selectionEnd.row ? selectionEnd.column : text.size() + 1;
            painter.fillRect(QRectF(x0 + from * width, y, (to - from) * width, height),
                             colours.color(QPalette::Highlight));
        }
        const int last = qMin(text.size(), firstColumn + columnCount);
        // Has to follow the selection fill, or selected rows that are empty or scrolled out
        // sideways would lose their background.
        if (firstColumn >= last)
            continue;

        // Pieces of the visible columns, each in one colour.
        const QVector<KeywordSpan> spans = keywordSpans(text);
        const int prefix = prefixLength();
        // Clips a piece to the visible columns and places it by its column number, so long lines
        // cost only what is seen of them.
        auto draw = [&](int from, int to, const QColor& colour) {
            from = qMax(from, firstColumn);
            to = qMin(to, last);
            if (from >= to)
                return;
            painter.setPen(readableKeywordColour(colour, rowBackground));
            painter.drawText(QPointF(x0 + from * width, y + ascent), text.mid(from, to - from));
        };
        draw(0, prefix, numberColour);
        int at = prefix;
        // Plain text fills the gaps between keywords: "an ERROR here" without numbers is drawn as
        // columns 0 to 3, 3 to 8 and 8 to 13. Spans cannot fall within the prefix, which holds
        // only digits, spaces and a colon.
        for (const KeywordSpan& span : spans) {
            draw(at, span.start, textColour);
            draw(span.start, span.start + span.length, span.colour);
            at = span.start + span.length;
        }
        draw(at, text.size(), textColour);
    }
}

void LogViewerPane::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void LogViewerPane::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateScrollBars();
        viewport()->update();
    }
}

// Nothing is shifted on screen; the next paint reads the new scroll values and draws all visible
// rows again.
void LogViewerPane::scrollContentsBy(int, int)
{
    viewport()->update();
}

LogViewerPane::Position LogViewerPane::positionAt(const QPoint& point) const
{
    Position position;
    const int rows = rowCount();
    // Points above, below or beside the rows are clamped, which lets a drag leave the widget.
    // Without content this gives row 0, column 0.
    position.row = qBound(0, topRow() + point.y() / lineHeight(), qMax(0, rows - 1));
    const int x = point.x() - kLogTextMargin + horizontalScrollBar()->value();
    // Rounds to the nearest gap between characters, so a click on the right half of one lands
    // behind it. With 8 pixel characters and no scroll, x = 25 gives 21 / 8 = 2.6, hence column 3.
    const int column = qMax(0, qRound(x / characterWidth()));
    position.column = qMin(column, rowText(position.row).size());
    return position;
}

// The anchor stays where the selection began and the cursor follows the mouse, so either may come
// first. The comparison goes by row, then by column.
std::pair<LogViewerPane::Position, LogViewerPane::Position> LogViewerPane::orderedSelection() const
{
    if (std::tie(m_cursor.row, m_cursor.column) < std::tie(m_anchor.row, m_anchor.column))
        return {m_cursor, m_anchor};
    return {m_anchor, m_cursor};
}

bool LogViewerPane::hasSelection() const
{
    return m_anchor.row != m_cursor.row || m_anchor.column != m_cursor.column;
}

void LogViewerPane::clearSelection()
{
    m_anchor = m_cursor = Position();
    viewport()->update();
}

void LogViewerPane::selectAll()
{
    const int rows = rowCount();
    m_anchor = Position();
    m_cursor = rows > 0 ? Position{rows - 1, rowText(rows - 1).size()} : Position();
    viewport()->update();
}

// Takes the text as shown, line numbers included. The end column is exclusive, and no line break
// follows the last row.
QString LogViewerPane::selectedText() const
{
    if (!hasSelection())
        return QString();
    const auto [start, end] = orderedSelection();
    QStringList pieces;
    for (int row = start.row; row <= end.row; ++row) {
        const QString text = rowText(row);
        const int from = row == start.row ? start.column : 0;
        const int to = row == end.row ? end.column : text.size();
        pieces.append(text.mid(from, to - from));
    }
    return pieces.join(QLatin1Char('\n'));
}

void LogViewerPane::copySelection() const
{
    // An empty selection leaves the clipboard as it is.
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

void LogViewerPane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    m_cursor = positionAt(event->pos());
    // With Shift the old anchor stays, which extends the selection to the click.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_cursor;
    m_selecting = true;
    viewport()->update();
}

void LogViewerPane::mouseMoveEvent(QMouseEvent* event)
{
    // m_selecting stays set after the button is released, so the held button has to be tested as
    // well.
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past an edge scrolls that way.
    if (event->pos().y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (event->pos().y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Taken after the scroll step, so the cursor reaches the row that has just come into view.
    m_cursor = positionAt(event->pos());
    viewport()->update();
}

void LogViewerPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    const Position at = positionAt(event->pos());
    const QString text = rowText(at.row);
    int start = at.column;
    int end = at.column;
    // Grows both ways from the clicked gap: in "load_file.cpp", a double click at column 3 selects
    // columns 0 to 9, "load_file". Between two characters that are not part of a word the
    // selection is empty.
    while (start > 0 && isLogWordCharacter(text.at(start - 1)))
        --start;
    while (end < text.size() && isLogWordCharacter(text.at(end)))
        ++end;
    m_anchor = {at.row, start};
    m_cursor = {at.row, end};
    // Moves made while the second press is still held would otherwise shift the cursor and lose
    // the word.
    m_selecting = false;
    viewport()->update();
}

// Standard shortcuts come before the plain keys. Home and End move sideways, or to the first and
// last row with Control; keys not handled here go to the base class.
void LogViewerPane::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy)
        return copySelection();
    if (event == QKeySequence::SelectAll)
        return selectAll();
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        return vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
    case Qt::Key_Down:
        return vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    case Qt::Key_PageUp:
        return vertical->triggerAction(QAbstractSlider::SliderPageStepSub);
    case Qt::Key_PageDown:
        return vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
    case Qt::Key_Left:
        return horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub);
    case Qt::Key_Right:
        return horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    case Qt::Key_Home:
        return control ? vertical->setValue(0) : horizontal->setValue(0);
    case Qt::Key_End:
        return control ? vertical->setValue(vertical->maximum())
                       : horizontal->setValue(horizontal->maximum());
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void LogViewerPane::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy"), this, &LogViewerPane::copySelection);
    // The shortcuts label the entries; this menu lives only while it is open, and keyPressEvent()
    // handles the keys themselves.
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelection());
    QAction* all = menu.addAction(tr("Select &All"), this, &LogViewerPane::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(rowCount() > 0);
    menu.exec(event->globalPos());
}

} // namespace ui::widget
