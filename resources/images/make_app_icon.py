"""Draws the program's window icon into app/ at the sizes a desktop asks for.

A rounded tile in the themes' blue with a white "V" over three queue bars. Run with a Python
that has PySide2:  python3 make_app_icon.py
"""
import os

from PySide2.QtCore import QPointF, QRectF, Qt
from PySide2.QtGui import QColor, QGuiApplication, QImage, QLinearGradient, QPainter, QPainterPath, QPen

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = (16, 24, 32, 48, 64, 128, 256)

TOP = QColor("#4c8fdf")
BOTTOM = QColor("#2f5f95")
EDGE = QColor("#23476f")
WHITE = QColor("#ffffff")
BAR = QColor(255, 255, 255, 150)


def draw(size):
    image = QImage(size, size, QImage.Format_ARGB32_Premultiplied)
    image.fill(Qt.transparent)
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    painter.scale(size / 256.0, size / 256.0)

    tile = QRectF(8, 8, 240, 240)
    gradient = QLinearGradient(tile.topLeft(), tile.bottomLeft())
    gradient.setColorAt(0.0, TOP)
    gradient.setColorAt(1.0, BOTTOM)
    edge = QPen(EDGE)
    edge.setWidthF(6)
    painter.setPen(edge)
    painter.setBrush(gradient)
    painter.drawRoundedRect(tile, 48, 48)

    # Three queue bars, shorter towards the bottom.
    painter.setPen(Qt.NoPen)
    painter.setBrush(BAR)
    for index, width in enumerate((150, 118, 86)):
        painter.drawRoundedRect(QRectF(53, 168 + index * 22, width, 12), 6, 6)

    stroke = QPen(WHITE)
    stroke.setWidthF(30)
    stroke.setCapStyle(Qt.RoundCap)
    stroke.setJoinStyle(Qt.RoundJoin)
    painter.setPen(stroke)
    painter.setBrush(Qt.NoBrush)
    v = QPainterPath(QPointF(62, 50))
    v.lineTo(QPointF(128, 146))
    v.lineTo(QPointF(194, 50))
    painter.drawPath(v)
    painter.end()
    return image


def main():
    app = QGuiApplication([])
    folder = os.path.join(HERE, "app")
    os.makedirs(folder, exist_ok=True)
    for size in SIZES:
        draw(size).save(os.path.join(folder, "vornui-%d.png" % size))
    del app


if __name__ == "__main__":
    main()
