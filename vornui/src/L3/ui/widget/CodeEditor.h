#pragma once

#include <QColor>
#include <QList>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <QRegularExpression>

namespace ui::widget {

// The colours of a code editor and of its line-number column.
struct CodeEditorDesign
{
    QColor background = Qt::white;
    QColor text = Qt::black;
    QColor lineNumberBackground = QColor(240, 240, 240);
    QColor lineNumberText = Qt::darkGray;
};

// One highlighting rule: text matching the pattern takes the colour. Rules apply in list
// order; where two match the same characters, the later one wins.
struct SyntaxRule
{
    QRegularExpression pattern;
    QColor foreground;

    // A rule matching any of the words as a whole word. The words are pattern text: a dot in
    // a word matches any character.
    static SyntaxRule words(const QStringList& words, const QColor& foreground);
};

class CodeHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    CodeHighlighter(const QList<SyntaxRule>& rules, QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    QList<SyntaxRule> m_rules;
};

// A plain-text code editor with a line-number column and rule-based highlighting.
class CodeEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CodeEditor(QWidget* parent = nullptr);

    const CodeEditorDesign& design() const { return m_design; }
    void setDesign(const CodeEditorDesign& design);
    // Replaces the rules and highlights the text again with them.
    void setRules(const QList<SyntaxRule>& rules);

    int lineNumberAreaWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class LineNumberArea;
    void paintLineNumbers(QPaintEvent* event);
    void updateLineNumberArea(const QRect& rect, int dy);
    void updateMargins();

    QWidget* m_lineNumberArea;
    CodeHighlighter* m_highlighter = nullptr;
    CodeEditorDesign m_design;
};

} // namespace ui::widget
