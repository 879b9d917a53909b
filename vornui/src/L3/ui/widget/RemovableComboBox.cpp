/*
 * Pairs a combo box with a remove button and passes on the text changes and button releases of the
 * two as its own signals, without removing anything itself. The button's minus sign is painted in
 * code from the window's text colour. Its size depends on the combo box's laid-out height, so
 * showEvent rebuilds the icon each time the widget is shown.
 */
#include "ui/widget/RemovableComboBox.h"

#include "ui_RemovableComboBox.h"

#include <QPainter>
#include <QPixmap>

namespace ui::widget {

namespace {

// A minus sign in one colour; the disabled form is the same sign at half strength.
QIcon removeButtonIcon(const QColor& colour, int side)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    auto draw = [&](const QColor& ink) {
        // The pixmap is made in device pixels but painted in logical ones: side 16 at ratio 2
        // gives 32 by 32 pixels, and the painter still draws in 16 by 16.
        QPixmap pixmap(QSize(side, side) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // At side 28 the bar is 4 thick; below side 10.5 it stays at 1.5 so that it does not fade
        // away.
        const qreal thickness = qMax<qreal>(1.5, side / 7.0);
        painter.fillRect(QRectF(side * 0.15, (side - thickness) / 2, side * 0.7, thickness), ink);
        return pixmap;
    };
    QColor faded = colour;
    faded.setAlphaF(0.4);
    QIcon icon;
    icon.addPixmap(draw(colour), QIcon::Normal);
    icon.addPixmap(draw(faded), QIcon::Disabled);
    return icon;
}

} // namespace

RemovableComboBox::RemovableComboBox(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<::Ui::RemovableComboBox>())
{
    ui->setupUi(this);
    connect(ui->comboBox, &QComboBox::currentTextChanged, this,
            &RemovableComboBox::currentTextChanged);
    connect(ui->removeButton, &QToolButton::released, this,
            &RemovableComboBox::removeButtonClicked);
}

RemovableComboBox::~RemovableComboBox() = default;

void RemovableComboBox::addItems(const QStringList& texts)
{
    ui->comboBox->addItems(texts);
}

int RemovableComboBox::currentIndex() const
{
    return ui->comboBox->currentIndex();
}

QString RemovableComboBox::currentText() const
{
    return ui->comboBox->currentText();
}

void RemovableComboBox::setCurrentText(const QString& text)
{
    ui->comboBox->setCurrentText(text);
}

void RemovableComboBox::updateRemoveIcon()
{
    if (!ui->removeButton || !ui->comboBox)
        return;
    const int side = ui->comboBox->height();
    const QColor text = window()->palette().color(QPalette::WindowText);
    ui->removeButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui->removeButton->setIcon(removeButtonIcon(text, qMax(4, side - 8)));
    ui->removeButton->setIconSize(QSize(side - 8, side - 8));
    ui->removeButton->setFixedSize(side, side);
}

void RemovableComboBox::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateGeometry();
    updateRemoveIcon();
}

} // namespace ui::widget
