"""Draws the program's monochrome icons (white on transparent, 64 x 64) into this folder.

The program tints them to the theme at run time, so every visible pixel is white; cut-outs are
transparent. Run with a Python that has PySide2:  python3 make_icons.py
"""
import math
import os
import sys

from PySide2.QtCore import QPointF, QRectF, Qt
from PySide2.QtGui import QColor, QGuiApplication, QImage, QPainter, QPainterPath, QPen, QPolygonF

SIZE = 64
STROKE = 5.5
HERE = os.path.dirname(os.path.abspath(__file__))


def canvas():
    image = QImage(SIZE, SIZE, QImage.Format_ARGB32)
    image.fill(Qt.transparent)
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    painter.setPen(pen())
    painter.setBrush(Qt.NoBrush)
    return image, painter


def pen(width=STROKE, cap=Qt.RoundCap):
    p = QPen(QColor(255, 255, 255))
    p.setWidthF(width)
    p.setCapStyle(cap)
    p.setJoinStyle(Qt.RoundJoin)
    return p


def clear(painter):
    painter.setCompositionMode(QPainter.CompositionMode_Clear)


def normal(painter):
    painter.setCompositionMode(QPainter.CompositionMode_SourceOver)


def ring(painter, radius=26.0):
    painter.drawEllipse(QPointF(32, 32), radius, radius)


def disc_with_cutout(painter, draw_cutout, radius=27.0):
    """A filled disc whose symbol is cut out, so it reads at small sizes."""
    painter.setPen(Qt.NoPen)
    painter.setBrush(QColor(255, 255, 255))
    painter.drawEllipse(QPointF(32, 32), radius, radius)
    clear(painter)
    painter.setBrush(Qt.NoBrush)
    draw_cutout(painter)
    normal(painter)


def save(image, painter, name):
    painter.end()
    path = os.path.join(HERE, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    image.save(path)


def poly(points):
    return QPolygonF([QPointF(x, y) for x, y in points])


# --- job states -------------------------------------------------------------------------------

def job_complete(p):
    def cut(p):
        p.setPen(pen(6.5))
        p.drawPolyline(poly([(19, 33), (28, 42), (45, 23)]))
    disc_with_cutout(p, cut)


def job_failed(p):
    # A warning triangle with the exclamation mark cut out.
    path = QPainterPath()
    path.addPolygon(poly([(32, 6), (60, 56), (4, 56)]))
    path.closeSubpath()
    p.setPen(pen(6, Qt.RoundCap))
    p.setBrush(QColor(255, 255, 255))
    p.drawPath(path)
    clear(p)
    p.setPen(pen(6.5))
    p.drawLine(QPointF(32, 24), QPointF(32, 38))
    p.setPen(Qt.NoPen)
    p.setBrush(QColor(0, 0, 0))
    p.drawEllipse(QPointF(32, 47), 3.6, 3.6)
    normal(p)


def job_killed(p):
    def cut(p):
        p.setPen(pen(6.5))
        p.drawLine(QPointF(22, 22), QPointF(42, 42))
        p.drawLine(QPointF(42, 22), QPointF(22, 42))
    disc_with_cutout(p, cut)


def job_pending(p):
    # A clock face: ring and two hands.
    ring(p)
    p.setPen(pen(5.5))
    p.drawLine(QPointF(32, 32), QPointF(32, 17))
    p.drawLine(QPointF(32, 32), QPointF(43, 38))


def job_running(p):
    def cut(p):
        p.setPen(Qt.NoPen)
        p.setBrush(QColor(0, 0, 0))
        path = QPainterPath()
        path.addPolygon(poly([(25, 18), (47, 32), (25, 46)]))
        path.closeSubpath()
        p.drawPath(path)
        p.setPen(pen(3.0))
        p.drawPath(path)
    disc_with_cutout(p, cut)


def job_blocked(p):
    def cut(p):
        p.setPen(Qt.NoPen)
        p.setBrush(QColor(0, 0, 0))
        p.drawRoundedRect(QRectF(15, 28, 34, 8), 2.5, 2.5)
    disc_with_cutout(p, cut)


def job_user(p):
    p.setPen(Qt.NoPen)
    p.setBrush(QColor(255, 255, 255))
    p.drawEllipse(QPointF(32, 21), 12, 12)
    body = QPainterPath()
    body.moveTo(8, 58)
    body.cubicTo(8, 40, 20, 36, 32, 36)
    body.cubicTo(44, 36, 56, 40, 56, 58)
    body.closeSubpath()
    p.drawPath(body)


# --- worker states: a monitor with a sign on its screen ---------------------------------------

def monitor(p):
    p.setPen(Qt.NoPen)
    p.setBrush(QColor(255, 255, 255))
    p.drawRoundedRect(QRectF(4, 8, 56, 38), 5, 5)
    p.drawRect(QRectF(28, 46, 8, 6))
    p.drawRoundedRect(QRectF(17, 52, 30, 5), 2.5, 2.5)
    clear(p)
    p.drawRoundedRect(QRectF(10, 14, 44, 26), 2, 2)
    normal(p)


def worker_idle(p):
    monitor(p)
    p.setPen(pen(4.5))
    # A resting line: nothing on screen.
    p.drawLine(QPointF(22, 27), QPointF(42, 27))


def worker_running(p):
    monitor(p)
    p.setPen(pen(2.5))
    p.setBrush(QColor(255, 255, 255))
    p.drawPolygon(poly([(26, 18.5), (41, 27), (26, 35.5)]))


def worker_down(p):
    monitor(p)
    # Off the farm: a cross on the screen.
    p.setPen(pen(4.5))
    p.drawLine(QPointF(25, 20), QPointF(39, 34))
    p.drawLine(QPointF(39, 20), QPointF(25, 34))


def worker_locked(p):
    # A padlock.
    p.setPen(pen(6, Qt.FlatCap))
    p.setBrush(Qt.NoBrush)
    shackle = QPainterPath()
    shackle.moveTo(20, 30)
    shackle.lineTo(20, 21)
    shackle.arcTo(QRectF(20, 9, 24, 24), 180, -180)
    shackle.lineTo(44, 30)
    p.drawPath(shackle)
    p.setPen(Qt.NoPen)
    p.setBrush(QColor(255, 255, 255))
    p.drawRoundedRect(QRectF(11, 28, 42, 30), 5, 5)
    clear(p)
    p.drawEllipse(QPointF(32, 40), 4.5, 4.5)
    p.drawRect(QRectF(30, 41, 4, 9))
    normal(p)


def worker_panic(p):
    monitor(p)
    p.setPen(Qt.NoPen)
    p.setBrush(QColor(255, 255, 255))
    # A lightning bolt.
    p.drawPolygon(poly([(36, 14), (23, 29), (31, 29), (27, 40), (41, 24), (33, 24), (38, 14)]))


# --- editing buttons ---------------------------------------------------------------------------

def add(p):
    p.setPen(pen(8))
    p.drawLine(QPointF(32, 12), QPointF(32, 52))
    p.drawLine(QPointF(12, 32), QPointF(52, 32))


def remove(p):
    p.setPen(pen(8))
    p.drawLine(QPointF(12, 32), QPointF(52, 32))


def edit(p):
    # A pencil at 45 degrees.
    p.translate(32, 32)
    p.rotate(45)
    p.setPen(Qt.NoPen)
    p.setBrush(QColor(255, 255, 255))
    p.drawRoundedRect(QRectF(-7, -27, 14, 8), 2, 2)
    p.drawRect(QRectF(-7, -17, 14, 28))
    p.drawPolygon(poly([(-7, 13), (7, 13), (0, 27)]))
    p.resetTransform()


def save_icon(p):
    # A floppy disk.
    p.setPen(Qt.NoPen)
    p.setBrush(QColor(255, 255, 255))
    body = QPainterPath()
    body.addPolygon(poly([(8, 8), (47, 8), (56, 17), (56, 56), (8, 56)]))
    body.closeSubpath()
    p.drawPath(body)
    clear(p)
    p.drawRect(QRectF(17, 8, 24, 14))
    p.drawRoundedRect(QRectF(16, 33, 32, 17), 2, 2)
    normal(p)
    p.drawRect(QRectF(33, 11, 5, 8))


def refresh(p):
    # A circular arrow, open at the top right, its head pointing on clockwise.
    p.setPen(pen(7))
    p.drawArc(QRectF(12, 12, 40, 40), 60 * 16, 280 * 16)
    p.setPen(Qt.NoPen)
    p.setBrush(QColor(255, 255, 255))
    tip = QPointF(32 + 20 * math.cos(math.radians(60)), 32 - 20 * math.sin(math.radians(60)))
    p.drawPolygon(poly([(tip.x() - 13, tip.y() - 9), (tip.x() + 5, tip.y() - 1),
                        (tip.x() - 9, tip.y() + 12)]))


def bin_icon(p):
    # A waste bin: lid with handle, body with three slots cut out.
    p.setPen(Qt.NoPen)
    p.setBrush(QColor(255, 255, 255))
    p.drawRoundedRect(QRectF(10, 12, 44, 7), 2, 2)
    p.drawRoundedRect(QRectF(25, 6, 14, 8), 2, 2)
    p.drawPolygon(poly([(14, 22), (50, 22), (46, 58), (18, 58)]))
    clear(p)
    for x in (24.5, 32, 39.5):
        p.drawRoundedRect(QRectF(x - 2, 28, 4, 24), 2, 2)
    normal(p)


def clear_icon(p):
    # A cross in a filled disc.
    def cut(p):
        p.setPen(pen(7))
        p.drawLine(QPointF(22, 22), QPointF(42, 42))
        p.drawLine(QPointF(42, 22), QPointF(22, 42))
    disc_with_cutout(p, cut)


def gear(p):
    # Eight teeth around a ring with a hole.
    p.setPen(Qt.NoPen)
    p.setBrush(QColor(255, 255, 255))
    p.translate(32, 32)
    for _ in range(8):
        p.drawRoundedRect(QRectF(-5.5, -29, 11, 14), 2, 2)
        p.rotate(45)
    p.drawEllipse(QPointF(0, 0), 20, 20)
    clear(p)
    p.drawEllipse(QPointF(0, 0), 8, 8)
    normal(p)
    p.resetTransform()


ICONS = {
    "jobList/jobListStatusComplete_64x64.png": job_complete,
    "jobList/jobListStatusFailed_64x64.png": job_failed,
    "jobList/jobListStatusKilled_64x64.png": job_killed,
    "jobList/jobListStatusPending_64x64.png": job_pending,
    "jobList/jobListStatusRunning_64x64.png": job_running,
    "jobList/jobListStatusBlocked_64x64.png": job_blocked,
    "jobList/jobListUser_64x64.png": job_user,
    "workerList/workerListStatusIdle_64x64.png": worker_idle,
    "workerList/workerListStatusRunning_64x64.png": worker_running,
    "workerList/workerListStatusDown_64x64.png": worker_down,
    "workerList/workerListStatusLocked_64x64.png": worker_locked,
    "workerList/workerListStatusPanic_64x64.png": worker_panic,
    "add.png": add,
    "remove.png": remove,
    "edit.png": edit,
    "save.png": save_icon,
    "jobList/jobListRefresh_64x64.png": refresh,
    "bin.png": bin_icon,
    "clear.png": clear_icon,
    "gear.png": gear,
}


# --- small glyphs that the themes' style sheets use as they are (not tinted) -------------------
# Mid grey reads on light and dark themes alike.
GLYPH = QColor(0x8a, 0x96, 0xa3)


def glyph_canvas(width, height):
    image = QImage(width, height, QImage.Format_ARGB32)
    image.fill(Qt.transparent)
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    p = QPen(GLYPH)
    p.setWidthF(1.6)
    p.setCapStyle(Qt.RoundCap)
    p.setJoinStyle(Qt.RoundJoin)
    painter.setPen(p)
    return image, painter


def glyph_close(p):
    p.drawLine(QPointF(3.5, 3.5), QPointF(10.5, 10.5))
    p.drawLine(QPointF(10.5, 3.5), QPointF(3.5, 10.5))


def glyph_float(p):
    p.drawRect(QRectF(2.5, 4.5, 7, 7))
    p.drawPolyline(poly([(5, 2.5), (11.5, 2.5), (11.5, 9)]))


def glyph_arrow_down(p):
    p.drawPolyline(poly([(2.5, 4.5), (6, 8.5), (9.5, 4.5)]))


def glyph_arrow_up(p):
    p.drawPolyline(poly([(2.5, 7.5), (6, 3.5), (9.5, 7.5)]))


def glyph_branch_closed(p):
    p.drawPolyline(poly([(4.5, 2.5), (8.5, 6), (4.5, 9.5)]))


def glyph_branch_open(p):
    p.drawPolyline(poly([(2.5, 4.5), (6, 8.5), (9.5, 4.5)]))


def white_glyph(draw):
    """A glyph drawn in white, for marks that sit on the theme's accent colour."""
    def paint(p):
        q = QPen(QColor(255, 255, 255))
        q.setWidthF(2.0)
        q.setCapStyle(Qt.RoundCap)
        q.setJoinStyle(Qt.RoundJoin)
        p.setPen(q)
        draw(p)
    return paint


def glyph_check(p):
    p.drawPolyline(poly([(3, 7.5), (5.8, 10.2), (11, 4)]))


def glyph_dot(p):
    p.setPen(Qt.NoPen)
    p.setBrush(QColor(255, 255, 255))
    p.drawEllipse(QPointF(7, 7), 3, 3)


GLYPHS = {
    "theme/checkMark.png": (14, 14, white_glyph(glyph_check)),
    "theme/radioDot.png": (14, 14, white_glyph(glyph_dot)),
    "theme/dockClose.png": (14, 14, glyph_close),
    "theme/dockFloat.png": (14, 14, glyph_float),
    "theme/arrowDown.png": (12, 12, glyph_arrow_down),
    "theme/arrowUp.png": (12, 12, glyph_arrow_up),
    "theme/branchClosed.png": (12, 12, glyph_branch_closed),
    "theme/branchOpen.png": (12, 12, glyph_branch_open),
}


def main():
    app = QGuiApplication(sys.argv)
    for name, draw in ICONS.items():
        image, painter = canvas()
        draw(painter)
        save(image, painter, name)
    for name, (width, height, draw) in GLYPHS.items():
        image, painter = glyph_canvas(width, height)
        draw(painter)
        save(image, painter, name)
    del app


if __name__ == "__main__":
    main()
