/*
 * Holds the recipients of a job as rows and draws each row as a card with a delete button. The
 * model wraps its changes in Qt's begin and end calls, so that views follow, and ignores requests
 * that would change nothing. Painting, clicks and tooltips all take the button's place from
 * removeButtonRect, so the button reacts where it is drawn. A click on it only emits
 * removeRequested; whoever owns the model does the removing. Duplicates are not looked for here,
 * so callers must check numbers before they append.
 */
#include "widgets/creation/recipient_cards.h"

#include "widgets/kit/icons.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

void RecipientListModel::append(QList<FaxJobRecipient> recipients)
{
    // An empty range would give beginInsertRows a last row before the first one, which Qt does not
    // allow.
    if (recipients.isEmpty())
        return;
    const int first = int(_recipients.size());
    const qsizetype wanted = _recipients.size() + recipients.size();
    // Long imports come in pieces: grow in steps, not by each piece.
    if (_recipients.capacity() < wanted)
        _recipients.reserve(qMax(wanted, _recipients.size() * 2));
    // With 3 rows held and 2 coming, wanted is 5 and the new rows are 3 to 4.
    beginInsertRows(QModelIndex(), first, int(wanted) - 1);
    // The non-const loop detaches a list still shared with the caller, so moving the items out
    // leaves the caller's copy intact.
    for (FaxJobRecipient& recipient : recipients)
        _recipients.append(std::move(recipient));
    endInsertRows();
}

void RecipientListModel::removeAt(int row)
{
    if (row < 0 || row >= _recipients.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    _recipients.removeAt(row);
    endRemoveRows();
}

void RecipientListModel::clear()
{
    if (_recipients.isEmpty())
        return;
    beginResetModel();
    _recipients.clear();
    endResetModel();
}

int RecipientListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_recipients.size());
}

QVariant RecipientListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _recipients.size())
        return {};
    const FaxJobRecipient& recipient = _recipients.at(index.row());
    const QString name = recipient.name.value_or(QString());
    switch (role)
    {
    case Qt::DisplayRole:
        return recipient.faxNumber;
    case nameRole:
        return name;
    case Qt::AccessibleTextRole:
        return name.isEmpty() ? recipient.faxNumber : QString(recipient.faxNumber % u", " % name);
    case Qt::AccessibleDescriptionRole:
        return QString(RecipientCardDelegate::removeText() % u": Entf-Taste");
    default:
        return {};
    }
}

QString RecipientCardDelegate::removeText()
{
    return QStringLiteral("Empfänger entfernen");
}

namespace {
// The card inside its row: the rows stand 6 pixels apart, with room for the scroll bar at the right.
QRect cardArea(const QRect& rowRect)
{
    return rowRect.adjusted(0, 3, -12, -3);
}
} // namespace

QRect RecipientCardDelegate::removeButtonRect(const QRect& cardRect)
{
    const QRect card = cardArea(cardRect);
    // A row of 300 by 54 pixels at the origin gives a card from x 0 to 287 and y 3 to 50, and a
    // button 32 pixels square at x 249, y 10.
    return QRect(card.right() - 6 - 32, card.center().y() - 16, 32, 32);
}

void RecipientCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardArea(option.rect);
    // The list selects nothing, so the brand coloured border is what marks the current card.
    const bool current = option.state & QStyle::State_HasFocus;
    Theme::paintCard(painter, QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5),
                     current ? Theme::brandColor() : Theme::cardBorder(), Theme::surface());

    const QRect remove = removeButtonRect(option.rect);
    // The text stops 8 pixels left of the button's edge: in a row 300 pixels wide it spans x 14 to
    // 241, and longer text is elided.
    const QRect text = card.adjusted(14, 6, -(card.right() - remove.left()) - 8, -6);
    const QString number = index.data(Qt::DisplayRole).toString();
    const QString name = index.data(RecipientListModel::nameRole).toString();
    QFont numberFont = option.font;
    numberFont.setBold(true);
    painter->setPen(Theme::primaryText());
    painter->setFont(numberFont);
    const QFontMetrics numberMetrics(numberFont);
    if (name.isEmpty())
    {
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          numberMetrics.elidedText(number, Qt::ElideRight, text.width()));
    }
    else
    {
        const QRect top(text.left(), text.top(), text.width(), text.height() / 2);
        const QRect bottom(text.left(), top.bottom(), text.width(), text.height() - top.height());
        painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                          numberMetrics.elidedText(number, Qt::ElideRight, text.width()));
        painter->setFont(option.font);
        painter->setPen(Theme::secondaryText());
        painter->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(option.font).elidedText(name, Qt::ElideRight, text.width()));
    }
    if (option.state & QStyle::State_MouseOver && option.widget)
    {
        // The option only tells that the mouse is over the row, so the cursor's place is asked
        // here to shade the button alone.
        const QPoint cursor = option.widget->mapFromGlobal(QCursor::pos());
        if (remove.contains(cursor))
        {
            painter->setPen(Qt::NoPen);
            painter->setBrush(Theme::hoverShade());
            painter->drawEllipse(remove);
        }
    }
    Icons::remove(Theme::secondaryText()).paint(painter, remove.adjusted(5, 5, -5, -5));
    painter->restore();
}

QSize RecipientCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height must be the same for each row, since the list is set to uniform item sizes; the
    // width 200 is used while the option has none.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 200, cardHeight);
}

bool RecipientCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                        const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !removeButtonRect(option.rect).contains(mouse->position().toPoint()))
        return false;
    // The connected slot removes the row at once, so index is stale after this line and must not
    // be used again.
    Q_EMIT removeRequested(index.row());
    return true;
}

bool RecipientCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && removeButtonRect(option.rect).contains(event->pos()))
    {
        QToolTip::showText(event->globalPos(), plainToolTip(removeText()), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
