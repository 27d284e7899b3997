/*
 * Turns small painting functions into icons. drawn() wraps such a function in an icon engine, and
 * Qt later asks that engine to paint or to hand out a pixmap. Both ways end in pixmap(), which
 * looks for a finished picture of the same size and fading and runs the function when there is
 * none. The symbol functions therefore work in grid units and leave scaling to the engine, while
 * programPicture() decodes an image resource instead.
 */
#include "widgets/kit/icons.h"

#include "widgets/kit/theme.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QTransform>

#include <functional>

namespace {

// Draws a symbol on a 24 × 24 grid when it is first shown, at the size and pixel density it is shown at,
// so it is sharp on every screen and costs nothing until then. Disabled, the same symbol faded, so that it
// reads as off on any background (the style's own greying makes a white symbol on the brand colour look
// unchanged).
class DrawnIconEngine : public QIconEngine
{
public:
    explicit DrawnIconEngine(std::function<void(QPainter&)> draw) : _draw(std::move(draw)) {}

    // The copy shares the painting function but starts with an empty picture list, so it draws
    // again.
    QIconEngine* clone() const override { return new DrawnIconEngine(_draw); }
    QString key() const override { return QStringLiteral("brevimo-drawn"); }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(24, 24), QSize(48, 48)}; }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The picture is made in device pixels and then marked with the ratio. At ratio 2 a 24 ×
        // 24 rectangle gets a 48 × 48 pixmap that still covers 24 × 24 logical units; without the
        // mark it would come out twice as large.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap image = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        image.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        // Active and Selected share the normal picture, and the on/off state makes no difference.
        const bool faded = mode == QIcon::Disabled;
        for (const Drawn& drawn : std::as_const(_drawn))
            if (drawn.size == size && drawn.faded == faded)
                return drawn.pixmap;
        QPixmap picture(size);
        // A new pixmap has undefined content, so it must be cleared before a symbol with gaps is
        // drawn on it.
        picture.fill(Qt::transparent);
        // An empty size gives a null pixmap, on which a painter cannot start; it is returned
        // undrawn.
        if (!size.isEmpty())
        {
            QPainter painter(&picture);
            if (faded)
            {
                // The whole symbol faded at once: strokes that overlap must not add up to full strength.
                painter.setOpacity(0.35);
                // The nested call takes the normal picture from the list or adds it there, so a
                // first disabled drawing leaves two entries. The search loop above has ended by
                // then, so the list may grow.
                painter.drawPixmap(0, 0, this->pixmap(size, QIcon::Normal, QIcon::Off));
            }
            else
            {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::TextAntialiasing);
                // Maps the grid to the requested pixels: at 48 × 48 the factor is 2, and grid
                // point (12, 12) lands on (24, 24).
                painter.scale(size.width() / 24.0, size.height() / 24.0);
                _draw(painter);
            }
        }
        _drawn.append({size, faded, picture});
        return picture;
    }

private:
    struct Drawn
    {
        QSize size;
        bool faded = false;
        QPixmap pixmap;
    };

    std::function<void(QPainter&)> _draw;
    QList<Drawn> _drawn;
};

QIcon letterInCircle(const QColor& colour, const QString& letter)
{
    // The lambda runs long after this function has returned, so it must copy the colour and the
    // letter; capturing the references would leave them dangling.
    return Icons::drawn([=](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(2, 2, 20, 20));
        QFont font = painter.font();
        font.setPixelSize(15);
        font.setBold(true);
        painter.setFont(font);
        // A very light circle (lightness above 200 of 255) takes the dark ink so that the letter
        // stays readable.
        painter.setPen(colour.lightness() > 200 ? Theme::inkOnLight() : Theme::onColour());
        painter.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, letter);
    });
}

// A horizontal arrow with its head at the right (forward) or at the left (back).
QIcon arrow(const QColor& colour, bool forward)
{
    return Icons::drawn([=](QPainter& painter) {
        QPen pen(colour, 2.4);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        // Mirrors x to 24 - x, so the tip at 19 moves to 5. The final true combines this with the
        // engine's scaling; replacing it would draw the arrow at grid size whatever the icon's
        // size.
        if (!forward)
            painter.setTransform(QTransform(-1, 0, 0, 1, 24, 0), true);
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        painter.drawPolyline(QPolygonF({QPointF(13, 6), QPointF(19, 12), QPointF(13, 18)}));
    });
}

} // namespace

namespace Icons {

QIcon drawn(std::function<void(QPainter&)> draw)
{
    // The icon takes ownership of the engine.
    return QIcon(new DrawnIconEngine(std::move(draw)));
}

QIcon gear(const QColor& colour)
{
    return drawn([=](QPainter& painter) {
        QPainterPath body;
        body.addEllipse(QPointF(12, 12), 7, 7);
        for (int tooth = 0; tooth < 8; ++tooth)
        {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(10, 1.5, 4, 5), 1, 1);
            // Moves the grid's centre to the origin, turns the tooth and moves it back, so tooth 2
            // (90 degrees) goes from the top to the right. Uniting the shapes keeps the overlap of
            // tooth and disc filled, where merely adding paths would punch it out under the
            // default fill rule.
            body = body.united(QTransform().translate(12, 12).rotate(45.0 * tooth).translate(-12, -12).map(shape));
        }
        QPainterPath hole;
        hole.addEllipse(QPointF(12, 12), 3, 3);
        // The hole is cut out, not painted over, so the background shows through it.
        painter.fillPath(body.subtracted(hole), colour);
    });
}

QIcon info(const QColor& colour)
{
    return letterInCircle(colour, QStringLiteral("i"));
}

QIcon help(const QColor& colour)
{
    return letterInCircle(colour, QStringLiteral("?"));
}

QIcon remove(const QColor& colour)
{
    return drawn([=](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRect(QRectF(9, 3, 6, 2));
        painter.drawRoundedRect(QRectF(4, 5, 16, 2.5), 1, 1);
        QPainterPath can;
        can.moveTo(6, 9);
        can.lineTo(18, 9);
        can.lineTo(17, 21);
        can.lineTo(7, 21);
        can.closeSubpath();
        QPainterPath openings;
        openings.addRect(QRectF(9.2, 11.5, 1.6, 7));
        openings.addRect(QRectF(13.2, 11.5, 1.6, 7));
        painter.drawPath(can.subtracted(openings));
    });
}

QIcon clear(const QColor& colour)
{
    return drawn([=](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(5, 5, 14, 14));
        painter.setPen(QPen(Theme::onColour(), 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
        painter.drawLine(QPointF(14.5, 9.5), QPointF(9.5, 14.5));
    });
}

QIcon arrowBack(const QColor& colour)
{
    return arrow(colour, false);
}

QIcon arrowForward(const QColor& colour)
{
    return arrow(colour, true);
}

QIcon zoomIn(const QColor& colour)
{
    return drawn([=](QPainter& painter) {
        QPen pen(colour, 2.2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawEllipse(QPointF(10, 10), 6.5, 6.5);
        // The handle starts about 7.1 units from the lens centre, within the ring's stroke, which
        // reaches from 5.4 to 7.6, so the two join without a gap.
        painter.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
        painter.drawLine(QPointF(7, 10), QPointF(13, 10));
        painter.drawLine(QPointF(10, 7), QPointF(10, 13));
    });
}

QPixmap programPicture()
{
    QImageReader reader(QStringLiteral(":/assets/images/icon-brevimo.png"), "png");
    reader.setAutoDetectImageFormat(false);
    // If reading fails, the image is null and so is the returned pixmap.
    return QPixmap::fromImage(reader.read());
}

} // namespace Icons
