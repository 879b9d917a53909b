#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class PropertiesWidget;
}

namespace ui::widget {

// Read-only key and value rows in titled sections, one empty row between sections.
class PropertiesWidget : public QWidget
{
    Q_OBJECT

public:
    using Row = QPair<QString, QString>;
    using Section = QPair<QString, QList<Row>>;

    explicit PropertiesWidget(QWidget* parent = nullptr);
    ~PropertiesWidget() override;

    void clear();
    void setSections(const QList<Section>& sections);
    // Column 0 and every row to their contents, each row then 10 pixels lower unless its value
    // wraps over several lines.
    void fitRows();

private:
    bool wrapsOverSeveralLines(int row) const;
    void setRow(int row, const QString& key, const QString& value, bool emphasised);

    std::unique_ptr<::Ui::PropertiesWidget> ui;
    QTimer m_refit;
};

} // namespace ui::widget
