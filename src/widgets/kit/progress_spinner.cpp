/*
 * Draws a turning three-quarter ring. A timer advances the angle and requests a repaint; it runs
 * from show to hide, so a hidden spinner causes no wakeups.
 */
#include "widgets/kit/progress_spinner.h"

#include "widgets/kit/theme.h"

#include <QPainter>

// Without a positive stroke the width is a tenth of the diameter, but at least 3: 20 gives 3, 50
// gives 5.
ProgressSpinner::ProgressSpinner(QWidget* parent, int diameter, qreal stroke)
    : QWidget(parent), _diameter(diameter), _stroke(stroke > 0 ? stroke : qMax(3.0, diameter / 10.0))
{
    setObjectName(QStringLiteral("progressSpinner"));
    setFixedSize(diameter, diameter);
    _timer.setInterval(16);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // A full turn takes 45 ticks, about 720 milliseconds.
        _angle = (_angle + 8) % 360;
        update();
    });
}

QSize ProgressSpinner::sizeHint() const
{
    return {_diameter, _diameter};
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = _stroke;
    QPen pen(Theme::brandColor(), stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Half the pen's width falls outside the circle, so without the inset the widget's edge would
    // clip it.
    const QRectF circle = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // Angles in sixteenths of a degree, counter-clockwise; turning clockwise reads as progress.
    painter.drawArc(circle, -_angle * 16, 270 * 16);
}

void ProgressSpinner::showEvent(QShowEvent* event)
{
    _timer.start();
    QWidget::showEvent(event);
}

void ProgressSpinner::hideEvent(QHideEvent* event)
{
    _timer.stop();
    QWidget::hideEvent(event);
}
