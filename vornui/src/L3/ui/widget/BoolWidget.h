#pragma once

#include "ui/widget/Widget.h"

#include <QVariant>

class QCheckBox;

namespace ui::widget {

// A check box ("boolCheck"); with its bool map in use its value is one of two texts.
class BoolWidget : public Widget
{
    Q_OBJECT

public:
    explicit BoolWidget(QWidget* parent = nullptr);
    ~BoolWidget() override;

    bool isChecked() const;
    void setText(const QString& text);
    void setBoolMap(const QString& trueText, const QString& falseText);
    void setUseBoolMap(bool use);
    bool usesBoolMap() const { return m_useBoolMap; }
    QString trueText() const { return m_trueText; }
    QString falseText() const { return m_falseText; }
    // A bool, or with the bool map in use the text of the state.
    QVariant value() const;
    QCheckBox* checkBox() const { return m_check; }

signals:
    void valueChanged(bool value);

public slots:
    void setChecked(bool value);

private:
    QCheckBox* m_check;
    QString m_trueText;
    QString m_falseText;
    bool m_useBoolMap = false;
};

} // namespace ui::widget
