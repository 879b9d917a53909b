#pragma once

#include <QWidget>

class QPlainTextEdit;
class QTextDocument;

namespace ui::widget {

// A read-only text pane in the program's fixed-pitch font that opens at the first line.
class FixedWidthText : public QWidget
{
    Q_OBJECT

public:
    explicit FixedWidthText(QWidget* parent = nullptr);
    ~FixedWidthText() override;

    QPlainTextEdit* editor() const { return m_editor; }

public slots:
    void setText(const QString& text);
    void clear();

private:
    QTextDocument* m_document = nullptr;
    QPlainTextEdit* m_editor = nullptr;
};

} // namespace ui::widget
