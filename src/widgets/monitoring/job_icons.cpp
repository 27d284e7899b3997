/*
 * Draws the symbols of a job's details as vector shapes, handing a painting lambda for each to
 * Icons::drawn. The shapes are laid out in a square of 24 units whose centre is (12, 12). Outlines
 * take their pen from stroke(), while solid areas are filled without one. Where shapes overlap,
 * the order of the calls decides which lies on top.
 */
#include "widgets/monitoring/job_icons.h"

#include "widgets/kit/icons.h"
#include "widgets/kit/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Round caps reach half the pen's width past the end points: a line of width 2 from y = 7 to 12
// covers 6 to 13. Lines drawn separately that meet in a point therefore join without a notch.
QPen stroke(const QColor& colour, double width = 2)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

namespace JobIcons {

QIcon play(const QColor& colour)
{
    return Icons::drawn([=](QPainter& painter) {
        // The corners' x values average 35 / 3, about 11.7, so the triangle's weight sits near the
        // middle although its box runs from 8 to 19.
        QPainterPath triangle;
        triangle.moveTo(8, 5);
        triangle.lineTo(19, 12);
        triangle.lineTo(8, 19);
        triangle.closeSubpath();
        painter.fillPath(triangle, colour);
    });
}

QIcon pause(const QColor& colour)
{
    return Icons::drawn([=](QPainter& painter) {
        painter.fillRect(QRectF(6, 5, 4, 14), colour);
        painter.fillRect(QRectF(14, 5, 4, 14), colour);
    });
}

QIcon stop(const QColor& colour)
{
    return Icons::drawn([=](QPainter& painter) { painter.fillRect(QRectF(6, 6, 12, 12), colour); });
}

QIcon document(const QColor& colour)
{
    return Icons::drawn([=](QPainter& painter) {
        QPainterPath sheet;
        sheet.moveTo(6, 3);
        sheet.lineTo(14, 3);
        sheet.lineTo(19, 8);
        sheet.lineTo(19, 21);
        sheet.lineTo(6, 21);
        sheet.closeSubpath();
        painter.setPen(stroke(colour, 1.8));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(sheet);
        // The outline cuts the corner off from (14, 3) to (19, 8); these two lines complete it to
        // a folded triangle.
        painter.drawLine(QPointF(14, 3), QPointF(14, 8));
        painter.drawLine(QPointF(14, 8), QPointF(19, 8));
        painter.drawLine(QPointF(9, 12), QPointF(16, 12));
        painter.drawLine(QPointF(9, 15), QPointF(16, 15));
        painter.drawLine(QPointF(9, 18), QPointF(13, 18));
    });
}

QIcon link(const QColor& colour)
{
    return Icons::drawn([=](QPainter& painter) {
        painter.setPen(stroke(colour));
        painter.setBrush(Qt::NoBrush);
        // The origin has to move to the centre before the turn, else the centre itself would be
        // rotated away. From here on, (0, 0) is the middle and the two links lie along the tilted
        // axis.
        painter.translate(12, 12);
        painter.rotate(-45);
        painter.drawRoundedRect(QRectF(-10, -3.5, 10, 7), 3.5, 3.5);
        painter.drawRoundedRect(QRectF(0, -3.5, 10, 7), 3.5, 3.5);
        painter.drawLine(QPointF(-3, 0), QPointF(3, 0));
    });
}

QIcon checkCircle(const QColor& colour)
{
    return Icons::drawn([=](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(2, 2, 20, 20));
        painter.setPen(stroke(Theme::onColour(), 2.2));
        // Without this the open path of the check mark would be filled as well.
        painter.setBrush(Qt::NoBrush);
        QPainterPath check;
        check.moveTo(7, 12.5);
        check.lineTo(10.5, 16);
        check.lineTo(17, 9);
        painter.drawPath(check);
    });
}

QIcon failedMessage(const QColor& colour)
{
    return Icons::drawn([=](QPainter& painter) {
        painter.setPen(stroke(colour, 1.8));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(2.5, 5, 15, 11), 1.5, 1.5);
        QPainterPath flap;
        flap.moveTo(2.5, 5.5);
        flap.lineTo(10, 11);
        flap.lineTo(17.5, 5.5);
        painter.drawPath(flap);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // The disc is drawn after the letter to cover its lower right corner. Its centre is (17.5,
        // 17.5), which is also where the cross's lines meet.
        painter.drawEllipse(QRectF(12, 12, 11, 11));
        painter.setPen(stroke(Theme::onColour(), 1.6));
        painter.drawLine(QPointF(15.3, 15.3), QPointF(19.7, 19.7));
        painter.drawLine(QPointF(19.7, 15.3), QPointF(15.3, 19.7));
    });
}

QIcon clock(const QColor& colour)
{
    return Icons::drawn([=](QPainter& painter) {
        painter.setPen(stroke(colour));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(3, 3, 18, 18));
        painter.drawLine(QPointF(12, 7), QPointF(12, 12));
        painter.drawLine(QPointF(12, 12), QPointF(15.5, 14));
    });
}

} // namespace JobIcons
