"""Draws the frame placeholders of the image views into this folder.

error.png, missingArtwork.png and caching.png stand in for a frame (200 x 112, one size, in
the Dark theme's charcoal and blue); warning.png (32 x 32) replaces a frame that could not be
decoded at whatever width was asked. Run with a Python that has PySide2:  python3 make_images.py
"""
import os

from PySide2.QtCore import QPointF, QRectF, Qt
from PySide2.QtGui import (QColor, QFont, QGuiApplication, QImage, QLinearGradient, QPainter,
                           QPainterPath, QPen, QPolygonF)

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 200, 112

BACKGROUND_TOP = QColor("#262d37")
BACKGROUND_BOTTOM = QColor("#171b21")
BORDER = QColor("#3d4653")
MUTED = QColor("#8f9baa")
TINT = QColor("#4c8fdf")
FAILED = QColor("#d9646c")
AMBER = QColor("#e0a93b")


def pen(colour, width, cap=Qt.RoundCap):
    p = QPen(colour)
    p.setWidthF(width)
    p.setCapStyle(cap)
    p.setJoinStyle(Qt.RoundJoin)
    return p


def frame(caption, symbol, colour):
    image = QImage(WIDTH, HEIGHT, QImage.Format_RGB32)
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    gradient = QLinearGradient(0, 0, 0, HEIGHT)
    gradient.setColorAt(0, BACKGROUND_TOP)
    gradient.setColorAt(1, BACKGROUND_BOTTOM)
    painter.fillRect(image.rect(), gradient)
    painter.setPen(pen(BORDER, 2))
    painter.setBrush(Qt.NoBrush)
    painter.drawRoundedRect(QRectF(1, 1, WIDTH - 2, HEIGHT - 2), 6, 6)
    symbol(painter, QPointF(WIDTH / 2, 44), colour)
    font = QFont("DejaVu Sans")
    font.setPixelSize(13)
    painter.setFont(font)
    painter.setPen(MUTED)
    painter.drawText(QRectF(0, 76, WIDTH, 24), Qt.AlignCenter, caption)
    painter.end()
    return image


def broken_picture(p, centre, colour):
    # A picture frame torn along a zigzag.
    x, y = centre.x(), centre.y()
    p.setPen(pen(colour, 3))
    left = QPainterPath()
    left.moveTo(x - 2, y - 20)
    left.lineTo(x - 28, y - 20)
    left.lineTo(x - 28, y + 20)
    left.lineTo(x - 6, y + 20)
    p.drawPath(left)
    right = QPainterPath()
    right.moveTo(x + 6, y - 20)
    right.lineTo(x + 28, y - 20)
    right.lineTo(x + 28, y + 20)
    right.lineTo(x + 2, y + 20)
    p.drawPath(right)
    p.drawPolyline(QPolygonF([QPointF(x - 2, y - 20), QPointF(x + 4, y - 8), QPointF(x - 4, y + 4),
                              QPointF(x + 2, y + 12), QPointF(x - 6, y + 20)]))
    p.drawPolyline(QPolygonF([QPointF(x + 6, y - 20), QPointF(x + 12, y - 8), QPointF(x + 4, y + 4),
                              QPointF(x + 10, y + 12), QPointF(x + 2, y + 20)]))


def empty_picture(p, centre, colour):
    # A dashed frame with a mountain and a sun: where a picture would be.
    x, y = centre.x(), centre.y()
    dashed = pen(colour, 2.5, Qt.FlatCap)
    dashed.setDashPattern([3, 2.5])
    p.setPen(dashed)
    p.drawRoundedRect(QRectF(x - 30, y - 21, 60, 42), 4, 4)
    p.setPen(pen(colour, 2.5))
    p.drawPolyline(QPolygonF([QPointF(x - 22, y + 13), QPointF(x - 8, y - 3), QPointF(x + 2, y + 7),
                              QPointF(x + 9, y + 1), QPointF(x + 22, y + 13)]))
    p.drawEllipse(QPointF(x + 13, y - 10), 4, 4)


def hourglass(p, centre, colour):
    # Dots around a ring, brightening clockwise, as a spinner caught mid-turn.
    x, y = centre.x(), centre.y()
    p.setPen(Qt.NoPen)
    for step in range(10):
        c = QColor(colour)
        c.setAlphaF(0.18 + 0.082 * step)
        p.setBrush(c)
        import math
        angle = math.radians(-90 + step * 36)
        p.drawEllipse(QPointF(x + 19 * math.cos(angle), y + 19 * math.sin(angle)), 3.6, 3.6)


def warning_picture():
    image = QImage(32, 32, QImage.Format_RGB32)
    image.fill(BACKGROUND_BOTTOM)
    p = QPainter(image)
    p.setRenderHint(QPainter.Antialiasing)
    triangle = QPainterPath()
    triangle.addPolygon(QPolygonF([QPointF(16, 4), QPointF(29, 27), QPointF(3, 27)]))
    triangle.closeSubpath()
    p.setPen(pen(AMBER, 2.5))
    p.setBrush(AMBER)
    p.drawPath(triangle)
    p.setPen(pen(BACKGROUND_BOTTOM, 2.8))
    p.drawLine(QPointF(16, 11.5), QPointF(16, 19))
    p.setPen(Qt.NoPen)
    p.setBrush(BACKGROUND_BOTTOM)
    p.drawEllipse(QPointF(16, 23.2), 1.7, 1.7)
    p.end()
    return image


def main():
    app = QGuiApplication.instance() or QGuiApplication([])
    frame("Could not read frame", broken_picture, FAILED).save(os.path.join(HERE, "error.png"))
    frame("No frame yet", empty_picture, MUTED).save(os.path.join(HERE, "missingArtwork.png"))
    frame("Loading", hourglass, TINT).save(os.path.join(HERE, "caching.png"))
    warning_picture().save(os.path.join(HERE, "warning.png"))
    del app


if __name__ == "__main__":
    main()
