/*
 * Adds a line-number column and pattern-based colouring to a plain-text editor. The column is a
 * child widget that asks the editor for its width and hands its painting back to it, while the
 * editor keeps a left viewport margin of the same width free. Scrolls and repaints of the text are
 * passed on to the column, and a change in the number of blocks renews the margin.
 */
#include "ui/widget/CodeEditor.h"

#include <QPainter>
#include <QTextBlock>

namespace ui::widget {

namespace {
constexpr int kLineNumberPadding = 6;
}

class LineNumberArea : public QWidget
{
public:
    explicit LineNumberArea(CodeEditor* editor)
        : QWidget(editor)
        , m_editor(editor)
    {
    }

    QSize sizeHint() const override { return QSize(m_editor->lineNumberAreaWidth(), 0); }

protected:
    void paintEvent(QPaintEvent* event) override { m_editor->paintLineNumbers(event); }

private:
    CodeEditor* m_editor;
};

SyntaxRule SyntaxRule::words(const QStringList& words, const QColor& foreground)
{
    // The group makes both word boundaries hold for the whole list: "if" and "for" give
    // \b(?:if|for)\b. An empty list matches empty text only, which highlightBlock skips.
    return {QRegularExpression(QStringLiteral("\\b(?:%1)\\b").arg(words.join(QLatin1Char('|')))),
            foreground};
}

CodeHighlighter::CodeHighlighter(const QList<SyntaxRule>& rules, QTextDocument* document)
    : QSyntaxHighlighter(document)
    , m_rules(rules)
{
}

void CodeHighlighter::highlightBlock(const QString& text)
{
    for (const SyntaxRule& rule : qAsConst(m_rules)) {
        QTextCharFormat format;
        format.setForeground(rule.foreground);
        auto matches = rule.pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (match.capturedLength() > 0)
                setFormat(match.capturedStart(), match.capturedLength(), format);
        }
    }
}

CodeEditor::CodeEditor(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_lineNumberArea(new LineNumberArea(this))
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateMargins(); });
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateLineNumberArea);
    setDesign(m_design);
}

void CodeEditor::setDesign(const CodeEditorDesign& design)
{
    m_design = design;
    QPalette colours = palette();
    colours.setColor(QPalette::Base, design.background);
    colours.setColor(QPalette::Text, design.text);
    setPalette(colours);
    updateMargins();
    m_lineNumberArea->update();
}

void CodeEditor::setRules(const QList<SyntaxRule>& rules)
{
    // Two highlighters on one document would overwrite each other's formats, so the old one goes
    // before the new one attaches.
    delete m_highlighter;
    m_highlighter = new CodeHighlighter(rules, document());
}

int CodeEditor::lineNumberAreaWidth() const
{
    const int digits = QString::number(qMax(1, blockCount())).size();
    // 120 blocks have three digits, which gives 12 pixels of padding plus three times the width of
    // a '9'.
    return 2 * kLineNumberPadding + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void CodeEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    // No layout manages the column, so it is placed by hand over the margin at each resize.
    m_lineNumberArea->setGeometry(area.left(), area.top(), lineNumberAreaWidth(), area.height());
}

void CodeEditor::updateMargins()
{
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void CodeEditor::updateLineNumberArea(const QRect& rect, int dy)
{
    // A scroll shifts the pixels already drawn and leaves Qt to repaint the uncovered strip;
    // without one, the rows of the changed rectangle are repainted.
    if (dy)
        m_lineNumberArea->scroll(0, dy);
    else
        m_lineNumberArea->update(0, rect.y(), m_lineNumberArea->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateMargins();
}

void CodeEditor::paintLineNumbers(QPaintEvent* event)
{
    QPainter painter(m_lineNumberArea);
    painter.fillRect(event->rect(), m_design.lineNumberBackground);
    painter.setPen(m_design.lineNumberText);
    painter.setFont(font());
    const int width = m_lineNumberArea->width() - kLineNumberPadding;
    QTextBlock block = firstVisibleBlock();
    // Starting at the first visible block keeps the cost tied to the rows on screen, not to the
    // length of the text. The content offset turns the block's place in the document into one in
    // the viewport.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top()) {
            painter.drawText(0, top, width, fontMetrics().height(), Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        }
        top += height;
        block = block.next();
    }
}

} // namespace ui::widget
