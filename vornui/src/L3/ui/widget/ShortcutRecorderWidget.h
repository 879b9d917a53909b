#pragma once

#include <QLineEdit>

namespace ui::widget {

// A one-line field that records a key combination instead of taking typed text, in the form the
// hot-key registration reads ("SHIFT+CTRL+J"): the held modifiers in the order SHIFT, CTRL, ALT,
// META, then the key.
class ShortcutRecorderWidget : public QLineEdit
{
    Q_OBJECT

public:
    ShortcutRecorderWidget(int minimumModifiers, const QString& text, QWidget* parent = nullptr);

    QString shortcut() const { return m_shortcut; }

signals:
    void shortcutSet(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QString m_shortcut;
    int m_minimumModifiers;
};

} // namespace ui::widget
