/*
 * Shows the jobs of a paged query as a scrolling list of cards. The model reads the query's items
 * by row and answers by role, the delegate paints a card from those answers, and the view turns
 * clicks and keys into jobActivated. The scroll bar's value drives the round button: its changes
 * run through _followScroll, which acts only when the threshold is crossed. The footer is a row of
 * the model without a job, so painting and activation rule it out first.
 */
#include "widgets/monitoring/job_list_view.h"

#include "widgets/kit/icons.h"
#include "widgets/kit/status_colours.h"

#include "rules/job_status_label.h"
#include "utils/log.h"
#include "widgets/kit/theme.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString sendTimeFormat = u"dd.MM.yyyy HH:mm"_s;
constexpr int magnifierSquare = 50;
constexpr int cardMargin = 3;

// A white arrow pointing up, for the round button on the brand colour.
QIcon upArrow()
{
    return Icons::drawn([](QPainter& painter) {
        painter.setPen(QPen(Theme::onColour(), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(QPointF(12, 19), QPointF(12, 5.5));
        painter.drawPolyline(QList<QPointF>{{5.5, 12}, {12, 5.5}, {18.5, 12}});
    });
}

void paintMagnifier(QPainter& painter, const QRectF& square, const QColor& colour)
{
    const QPointF centre = square.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const QPointF lens = centre + QPointF(-2.5, -2.5);
    painter.drawEllipse(lens, 6.5, 6.5);
    painter.drawLine(lens + QPointF(4.8, 4.8), lens + QPointF(11, 11));
    painter.restore();
}

QRectF cardRect(const QRect& rowRect)
{
    return QRectF(rowRect).adjusted(1, cardMargin, -1, -cardMargin);
}

} // namespace

// ---- JobListModel ----

JobListModel::JobListModel(JobQuery* query, QObject* parent) : PagedListModel(query, parent), _jobs(query) {}

// A negative row, as an invalid index has, and a row past the loaded jobs give null instead of
// reaching at(), which needs a valid position. Callers have to check the result.
FaxJobPtr JobListModel::job(int row) const
{
    if (row < 0 || row >= _jobs->count())
        return nullptr;
    return _jobs->items().at(row);
}

QVariant JobListModel::rowData(int row, int role) const
{
    // The row must be that of a loaded job, as items() has no entry for the footer.
    const FaxJobPtr& job = _jobs->items().at(row);
    switch (role)
    {
    case Qt::DisplayRole:
        return job->options.title.value_or(QString());
    case sendTimeRole:
        return job->options.timeToSend.isValid() ? job->options.timeToSend.toLocalTime().toString(sendTimeFormat)
                                                 : QString();
    case statusTextRole:
        return JobStatusLabel::of(job->status).text;
    case statusColourRole:
        // The delegate casts this number back to StatusColour, so both sides must keep to the same
        // enum.
        return int(JobStatusLabel::of(job->status).colour);
    case Qt::AccessibleTextRole:
        // Assistive tools get the whole card as one text, put together from the roles the card is
        // painted from, so that both say the same.
        return QStringList{rowData(row, Qt::DisplayRole).toString(), rowData(row, sendTimeRole).toString(),
                           rowData(row, statusTextRole).toString()}
            .join(u", "_s);
    default:
        return {};
    }
}

void JobListModel::rowFirstShown(int row)
{
    Log::d(u"building "_s % _jobs->items().at(row)->options.title.value_or(QString()));
}

// ---- JobItemDelegate ----

QSize JobItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width() > 0 ? option.rect.width() : 300, itemHeight);
}

QRectF JobItemDelegate::detailsIconRect(const QRect& rowRect)
{
    // paint() uses the same card and this same square, so the symbol and the rectangle reported
    // here agree. For a row at (0, 0) of 400 by 62 the card spans x 1 to 399 and y 3 to 59, and
    // the square x 345 to 395 and y 6 to 56.
    const QRectF card = cardRect(rowRect);
    return QRectF(card.right() - magnifierSquare - 4, card.center().y() - magnifierSquare / 2.0, magnifierSquare,
                  magnifierSquare);
}

void JobItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Returning before save() keeps save() and restore() paired.
    if (index.data(JobListModel::footerRole).toBool())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRectF card = cardRect(option.rect);
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool focused = (option.state & QStyle::State_HasFocus) != 0;
    Theme::paintCard(painter, card, focused ? Theme::brandColor() : Theme::divider(),
                     hovered ? Theme::brandTint(0.06) : Theme::surface());

    const QColor normal = option.palette.color(QPalette::Text);
    const QColor colour =
        StatusColours::of(static_cast<StatusColour>(index.data(JobListModel::statusColourRole).toInt()), normal);

    // Right: the state label and the magnifier in its square.
    const QRectF square = detailsIconRect(option.rect);
    paintMagnifier(*painter, square, colour);
    const QString status = index.data(JobListModel::statusTextRole).toString();
    const QFontMetrics statusMetrics(option.font);
    // The state label gets the width it needs and the title what is left. With the square at x =
    // 345 and a label 100 wide, the label starts at 243, and the title has 15 to 231, which is
    // 216.
    const int statusWidth = statusMetrics.horizontalAdvance(status);
    const QRectF statusRect(square.left() - statusWidth - 2, card.top(), statusWidth, card.height());
    painter->setFont(option.font);
    painter->setPen(colour);
    painter->drawText(statusRect, Qt::AlignVCenter | Qt::AlignRight, status);

    // Left: title (cut off with an ellipsis) over the send time.
    const qreal left = card.left() + 14;
    // On a narrow row the difference can fall below zero; the title then gets no width rather than
    // a negative one.
    const qreal textWidth = std::max<qreal>(0, statusRect.left() - 12 - left);
    QFont titleFont = option.font;
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.07);
    // Measured with the enlarged font: the metrics of the plain one would cut the title too late.
    const QFontMetrics titleMetrics(titleFont);
    const QString title =
        titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(textWidth));
    painter->setFont(titleFont);
    painter->setPen(normal);
    // The title's box ends 1 above the card's middle and the time's box begins 2 below it, so the
    // two lines never overlap whatever the font size.
    const qreal middle = card.center().y();
    painter->drawText(QRectF(left, middle - titleMetrics.height() - 1, textWidth, titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    QFont timeFont = option.font;
    timeFont.setPointSizeF(timeFont.pointSizeF() * 0.9);
    const QFontMetrics timeMetrics(timeFont);
    painter->setFont(timeFont);
    painter->setPen(Theme::mutedText());
    painter->drawText(QRectF(left, middle + 2, textWidth, timeMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(JobListModel::sendTimeRole).toString());
    painter->restore();
}

// ---- JobListView ----

JobListView::JobListView(JobListModel* model, QWidget* parent)
    : PagedListView(model, u"Weitere Aufträge konnten nicht geladen werden."_s, parent)
{
    setObjectName(u"jobList"_s);
    setAccessibleName(u"Aufträge"_s);
    setItemDelegate(new JobItemDelegate(this));
    // The card under the pointer is tinted, so the view has to hear of movements without a pressed
    // button.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    verticalScrollBar()->setSingleStep(20);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &JobListView::_followScroll);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && !index.data(JobListModel::footerRole).toBool())
            Q_EMIT jobActivated(index.row());
    });

    // A child of the view and not of its viewport, so that it does not move along with the
    // scrolled rows.
    _upButton = new QToolButton(this);
    _upButton->setObjectName(u"scrollUpButton"_s);
    _upButton->setIcon(upArrow());
    _upButton->setIconSize(QSize(24, 24));
    _upButton->setFixedSize(upButtonSize, upButtonSize);
    _upButton->setToolTip(u"Nach oben"_s);
    _upButton->setAccessibleName(u"Nach oben"_s);
    _upButton->setCursor(Qt::PointingHandCursor);
    // The radius is half the button's size, 22 of 44, which makes the square a circle. The
    // arguments fill %1 to %3 in the order of the calls.
    _upButton->setStyleSheet(u"QToolButton { background: %1; border: none; border-radius: %2px; }"
                             u"QToolButton:hover { background: %3; }"_s.arg(Theme::brandColor().name())
                                 .arg(upButtonSize / 2)
                                 .arg(Theme::brandColor().darker(115).name()));
    _upButton->hide();
    connect(_upButton, &QToolButton::clicked, this, &JobListView::scrollToTopAnimated);

    // The animation sets the scroll bar's value, so its steps pass through _followScroll too: the
    // button goes as soon as the value drops below 150, not at the end of the run.
    _scrollAnimation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    _scrollAnimation->setDuration(scrollToTopMs);
    _scrollAnimation->setEasingCurve(QEasingCurve::OutSine);
}

void JobListView::resetScroll()
{
    // Only the state is reset; the scroll bar keeps its value, and moving the list is up to the
    // caller. A running animation has to stop, or it would go on setting the bar.
    _scrollAnimation->stop();
    _followScroll(0);
}

void JobListView::scrollToTopAnimated()
{
    // Stopping first lets a second press during a run start from the position reached by then.
    _scrollAnimation->stop();
    _scrollAnimation->setStartValue(verticalScrollBar()->value());
    _scrollAnimation->setEndValue(0);
    _scrollAnimation->start();
}

void JobListView::resizeEvent(QResizeEvent* event)
{
    PagedListView::resizeEvent(event);
    _placeUpButton();
}

void JobListView::showEvent(QShowEvent* event)
{
    PagedListView::showEvent(event);
    _placeUpButton();
}

void JobListView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        currentIndex().isValid() && !currentIndex().data(JobListModel::footerRole).toBool())
    {
        // Returning here keeps the base class from handling the same key as well; on the footer
        // the key goes on to it.
        Q_EMIT jobActivated(currentIndex().row());
        return;
    }
    PagedListView::keyPressEvent(event);
}

void JobListView::updateGeometries()
{
    PagedListView::updateGeometries();
    // Room below the last row for the round button, once the rows are longer than the view.
    QScrollBar* bar = verticalScrollBar();
    // This must follow the base class, which sets the range. With 44 + 2 * 16 = 76 of room, a
    // maximum of 500 becomes 576, while a list that fits stays at 0 and does not scroll.
    if (bar->maximum() > 0)
        bar->setMaximum(bar->maximum() + roomBelowEnd);
}

void JobListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    PagedListView::scrollTo(index, hint);
    if (!index.isValid())
        return;
    // Measured after the base class has scrolled. In a viewport 400 high the room begins at 324; a
    // row whose last pixel is 399 ends at 400 and is moved up by 76. The 1 is there because
    // QRect::bottom() is the last pixel inside.
    const int overlap = visualRect(index).bottom() + 1 - (viewport()->height() - roomBelowEnd);
    QScrollBar* bar = verticalScrollBar();
    if (overlap > 0 && bar->value() < bar->maximum())
        bar->setValue(std::min(bar->maximum(), bar->value() + overlap));
}

void JobListView::_followScroll(int value)
{
    const bool down = value >= scrolledDownFrom;
    if (down == _scrolledDown)
        return;
    // Going from 140 to 160 signals true once, on to 300 nothing, and back to 0 false once. The
    // member is set before the signal, so a slot that asks isScrolledDown() gets the new answer.
    _scrolledDown = down;
    _upButton->setVisible(down);
    if (down)
        _upButton->raise();
    Q_EMIT scrolledDownChanged(down);
}

void JobListView::_placeUpButton()
{
    // No layout places the button, so it is moved by hand whenever the view is resized or shown.
    // In a view of 400 by 600 it lands at (340, 540).
    _upButton->move(width() - upButtonSize - upButtonInset, height() - upButtonSize - upButtonInset);
    _upButton->raise();
}
