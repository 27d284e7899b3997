#pragma once

#include "vezOre/models/fax_job_recipient.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

// The recipient list of the job creation tab as a list model: one row per recipient, in the order of
// adding. Views of thousands of recipients cost memory, not widgets.
class RecipientListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        // The recipient's name, or an empty text when it has none.
        nameRole = Qt::UserRole + 1,
    };

    using QAbstractListModel::QAbstractListModel;

    const QList<FaxJobRecipient>& recipients() const { return _recipients; }
    void append(QList<FaxJobRecipient> recipients);
    void removeAt(int row);
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the fax number; nameRole: the name; the accessible text holds both.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<FaxJobRecipient> _recipients;
};

// Paints one recipient as a card: the fax number, under it the name when there is one, and at the right
// the delete button "Empfänger entfernen", which asks for the removal of exactly this row.
class RecipientCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int cardHeight = 54;
    static QString removeText();
    // Where the delete button of a card in `cardRect` stands.
    static QRect removeButtonRect(const QRect& cardRect);

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

Q_SIGNALS:
    void removeRequested(int row);
};
