#pragma once

#include <QList>
#include <QPair>
#include <QString>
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
    // Column 0 and every row to their contents, each row then 10 pixels lower.
    void fitRows();

private:
    void setRow(int row, const QString& key, const QString& value, bool emphasised);

    std::unique_ptr<Ui::PropertiesWidget> ui;
};

} // namespace ui::widget
