#include "widgets/creation/address_book_dialog.h"

#include "rules/recipient_rules.h"
#include "ui/async.h"
#include "vezOre/client_factory.h"
#include "widgets/kit/labelled_field.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/progress_spinner.h"
#include "widgets/kit/theme.h"

#include <QAbstractListModel>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

// Every address of the book with what the cards and the filter need, worked out once when the answer
// arrives: the display name, both texts in lower case, whether the job lists the number already (compared
// in comparable form) or the address has no number, and whether the user has picked the address (with the
// order of picking kept apart). An address that is listed or has no number cannot be picked.
class AddressListModel : public QAbstractListModel
{
public:
    struct Entry
    {
        Address address;
        QString displayName;
        QString lowerName;
        QString lowerNumber;
        bool listed = false;
        bool noNumber = false;
        bool picked = false;

        bool pickable() const { return !listed && !noNumber; }
    };

    using QAbstractListModel::QAbstractListModel;

    void setAddresses(const QList<Address>& addresses, const QSet<QString>& listedNumbers)
    {
        beginResetModel();
        _entries.clear();
        _entries.reserve(addresses.size());
        for (const Address& address : addresses)
        {
            Entry entry;
            entry.address = address;
            entry.displayName = address.getDisplayName();
            entry.lowerName = entry.displayName.toLower();
            entry.lowerNumber = address.faxNumber.toLower();
            entry.noNumber = RecipientRules::lacksFaxNumber(address.faxNumber);
            entry.listed =
                !entry.noNumber && listedNumbers.contains(RecipientRules::comparableNumber(address.faxNumber));
            _entries.append(std::move(entry));
        }
        _picked.clear();
        endResetModel();
    }

    const QList<Entry>& entries() const { return _entries; }
    const QList<int>& pickedRows() const { return _picked; }

    void toggle(int row)
    {
        Entry& entry = _entries[row];
        if (!entry.pickable())
            return;
        entry.picked = !entry.picked;
        if (entry.picked)
            _picked.append(row);
        else
            _picked.removeOne(row);
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed, {Qt::CheckStateRole});
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(_entries.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= _entries.size())
            return {};
        const Entry& entry = _entries.at(index.row());
        switch (role)
        {
        case Qt::DisplayRole:
            return entry.displayName;
        case Qt::AccessibleTextRole:
            return QString(entry.displayName % u", " % numberText(entry));
        case AddressBookDialog::numberRole:
            return entry.address.faxNumber;
        case AddressBookDialog::numberTextRole:
            return numberText(entry);
        case AddressBookDialog::keyRole:
            return QString(u"address_" % entry.address.faxNumber);
        case Qt::CheckStateRole:
            return entry.picked && entry.pickable() ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid() || index.row() >= _entries.size())
            return Qt::NoItemFlags;
        if (!_entries.at(index.row()).pickable())
            return Qt::ItemNeverHasChildren;
        return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
    }

private:
    static QString numberText(const Entry& entry)
    {
        return entry.noNumber ? RecipientRules::noFaxNumberText() : entry.address.faxNumber;
    }

    QList<Entry> _entries;
    QList<int> _picked;
};

// The addresses whose number or display name holds the filter text (both compared in lower case), in
// the book's order. A changed filter resets the view once instead of moving rows one by one; a filter
// that extends the previous one searches only the rows shown so far.
class AddressFilterModel : public QAbstractProxyModel
{
public:
    using QAbstractProxyModel::QAbstractProxyModel;

    void setBook(AddressListModel* book)
    {
        beginResetModel();
        if (sourceModel())
            disconnect(sourceModel(), nullptr, this, nullptr);
        QAbstractProxyModel::setSourceModel(book);
        _book = book;
        connect(book, &QAbstractItemModel::modelReset, this, [this] { setFilter(_filter, true); });
        connect(book, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                    for (int row = from.row(); row <= to.row(); ++row)
                    {
                        const QModelIndex shown = mapFromSource(_book->index(row));
                        if (shown.isValid())
                            Q_EMIT dataChanged(shown, shown, roles);
                    }
                });
        _rebuild(QString(), false);
        endResetModel();
    }

    // `lowerText` is the filter text in lower case.
    void setFilter(const QString& lowerText, bool force = false)
    {
        if (lowerText == _filter && !force)
            return;
        const bool narrowing = !force && !_filter.isEmpty() && lowerText.contains(_filter);
        beginResetModel();
        _rebuild(lowerText, narrowing);
        endResetModel();
    }
    const QString& filter() const { return _filter; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        if (parent.isValid() || column != 0 || row < 0 || row >= _rows.size())
            return {};
        return createIndex(row, column);
    }
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override
    {
        if (!proxyIndex.isValid() || !_book || proxyIndex.row() >= _rows.size())
            return {};
        return _book->index(_rows.at(proxyIndex.row()));
    }
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override
    {
        if (!sourceIndex.isValid() || sourceIndex.row() >= _shownAt.size())
            return {};
        const int row = _shownAt.at(sourceIndex.row());
        return row < 0 ? QModelIndex() : createIndex(row, 0);
    }

private:
    void _rebuild(const QString& lowerText, bool narrowing)
    {
        static const QList<AddressListModel::Entry> none;
        // Bound to the book's list itself: a conditional with a temporary on one side would copy it.
        const QList<AddressListModel::Entry>& entries = _book ? _book->entries() : none;
        QList<int> candidates;
        if (narrowing)
            candidates = _rows;
        _filter = lowerText;
        _rows.clear();
        const auto consider = [&](int row) {
            const AddressListModel::Entry& entry = entries.at(row);
            if (_filter.isEmpty() || entry.lowerNumber.contains(_filter) || entry.lowerName.contains(_filter))
                _rows.append(row);
        };
        if (narrowing)
        {
            for (const int row : std::as_const(candidates))
                consider(row);
        }
        else
        {
            _rows.reserve(entries.size());
            for (int row = 0; row < entries.size(); ++row)
                consider(row);
        }
        _shownAt.fill(-1, entries.size());
        for (int shown = 0; shown < _rows.size(); ++shown)
            _shownAt[_rows.at(shown)] = shown;
    }

    AddressListModel* _book = nullptr;
    QString _filter;
    QList<int> _rows;
    QList<int> _shownAt;
};

// One address as a card: a check box at the leading edge, the display name as title and the fax number
// under it. Cards of numbers the job has already are drawn disabled.
class AddressCardDelegate : public QStyledItemDelegate
{
public:
    static constexpr int cardHeight = 54;

    using QStyledItemDelegate::QStyledItemDelegate;

    std::function<void(const QModelIndex&)> onToggle;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool enabled = index.flags() & Qt::ItemIsEnabled;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const QRect card = option.rect.adjusted(0, 3, -12, -3);
        const bool current = option.state & QStyle::State_HasFocus;
        Theme::paintCard(painter, QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5),
                         current && enabled ? Theme::brandColor() : Theme::cardBorder(),
                         enabled ? Theme::surface() : Theme::disabledSurface());

        // The check box, in the brand colour when ticked, grey when the card is disabled.
        const QRectF box(card.left() + 13, card.center().y() - 8.5, 17, 17);
        const QColor brand = Theme::brandColor();
        const QColor frame = !enabled ? Theme::faintText() : checked ? brand : Theme::mutedText();
        painter->setPen(QPen(frame, 2));
        painter->setBrush(checked ? QBrush(brand) : QBrush(Qt::NoBrush));
        painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
        if (checked)
        {
            QPainterPath tick;
            tick.moveTo(box.left() + 4, box.center().y());
            tick.lineTo(box.left() + 7.5, box.bottom() - 4.5);
            tick.lineTo(box.right() - 3.5, box.top() + 4.5);
            painter->setPen(QPen(Theme::onColour(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        }

        const QRect text = card.adjusted(46, 6, -12, -6);
        const QRect top(text.left(), text.top(), text.width(), text.height() / 2);
        const QRect bottom(text.left(), top.bottom(), text.width(), text.height() - top.height());
        QFont titleFont = option.font;
        titleFont.setBold(true);
        painter->setFont(titleFont);
        painter->setPen(enabled ? Theme::primaryText() : Theme::disabledText());
        painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(titleFont).elidedText(index.data().toString(), Qt::ElideRight, top.width()));
        painter->setFont(option.font);
        painter->setPen(enabled ? Theme::secondaryText() : Theme::disabledText());
        painter->drawText(
            bottom, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(option.font)
                .elidedText(index.data(AddressBookDialog::numberTextRole).toString(), Qt::ElideRight, bottom.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width() > 0 ? option.rect.width() : 200, cardHeight);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // A click anywhere on the card, or Space on the current card, ticks or unticks it.
        if (event->type() == QEvent::MouseButtonRelease)
        {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
                return false;
        }
        else if (event->type() == QEvent::KeyPress)
        {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Select)
                return false;
        }
        else
        {
            return event->type() == QEvent::MouseButtonDblClick;
        }
        if (onToggle)
            onToggle(index);
        return true;
    }
};

AddressBookDialog::AddressBookDialog(QWidget* parent, AppContext app, QString accountKey,
                                     const QList<FaxJobRecipient>& recipients)
    : OverlayDialog(parent, true, 0.6), _app(std::move(app)), _accountKey(std::move(accountKey)),
      _recipients(recipients)
{
    setObjectName(QStringLiteral("addressBookDialog"));
    setWindowTitle(QStringLiteral("Adressbuch"));
    if (const QWidget* window = coveredWindow())
        card()->setFixedHeight(qMax(320, window->height() - 96));
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    // The request area: progress, the failure, or the filter with the cards.
    _area = new QStackedWidget(card());
    _area->setObjectName(QStringLiteral("addressArea"));
    auto* progress = new QWidget(_area);
    auto* progressLayout = new QVBoxLayout(progress);
    auto* spinner = new ProgressSpinner(progress);
    spinner->setObjectName(QStringLiteral("addressProgress"));
    progressLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _area->addWidget(progress);

    auto* failure = new QWidget(_area);
    auto* failureLayout = new QVBoxLayout(failure);
    failureLayout->addStretch();
    const QString red = QStringLiteral("color: %1;").arg(Theme::errorColor().name());
    auto* failureText = plainLabel(QStringLiteral("Fehler bei Abfrage des Adressbuchs"), failure);
    failureText->setObjectName(QStringLiteral("addressFailure"));
    failureText->setAlignment(Qt::AlignCenter);
    failureText->setStyleSheet(red);
    QFont bold = failureText->font();
    bold.setBold(true);
    failureText->setFont(bold);
    failureLayout->addWidget(failureText);
    _failureDetails = plainLabel(QString(), failure);
    _failureDetails->setObjectName(QStringLiteral("addressFailureDetails"));
    _failureDetails->setAlignment(Qt::AlignCenter);
    _failureDetails->setWordWrap(true);
    _failureDetails->setStyleSheet(red);
    failureLayout->addWidget(_failureDetails);
    failureLayout->addStretch();
    _area->addWidget(failure);

    auto* book = new QWidget(_area);
    auto* bookLayout = new QVBoxLayout(book);
    bookLayout->setContentsMargins(0, 0, 0, 0);
    bookLayout->setSpacing(0);
    _filterField = new QLineEdit(book);
    _filterField->setObjectName(QStringLiteral("addressFilter"));
    auto* filter = new LabelledField(QStringLiteral("Nach Name oder Nummer filtern"), _filterField, book);
    filter->setSpacing(0);
    bookLayout->addWidget(filter);
    bookLayout->addSpacing(8);
    _listPages = new QStackedWidget(book);
    auto* box = new QFrame(_listPages);
    box->setObjectName(QStringLiteral("addressBox"));
    box->setStyleSheet(Theme::boxSheet(box->objectName()));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    _model = new AddressListModel(this);
    _shown = new AddressFilterModel(this);
    _shown->setBook(_model);
    _list = new QListView(box);
    _list->setObjectName(QStringLiteral("addressList"));
    _list->setAccessibleName(QStringLiteral("Adressen"));
    _list->setModel(_shown);
    auto* delegate = new AddressCardDelegate(_list);
    delegate->onToggle = [this](const QModelIndex& index) { toggle(index); };
    _list->setItemDelegate(delegate);
    _list->setUniformItemSizes(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An opaque list in the box's tint: a repaint of the cards then needs nothing painted beneath them.
    _list->setStyleSheet(QStringLiteral("QListView { background: %1; }").arg(Theme::brandTint(0.06).name()));
    _list->viewport()->setAutoFillBackground(true);
    boxLayout->addWidget(_list);
    _listPages->addWidget(box);
    _notice = plainLabel(QString(), _listPages);
    _notice->setObjectName(QStringLiteral("addressNotice"));
    _notice->setAlignment(Qt::AlignCenter);
    _notice->setWordWrap(true);
    QFont noticeFont = _notice->font();
    noticeFont.setPixelSize(18);
    _notice->setFont(noticeFont);
    _notice->setStyleSheet(Theme::sheet(QStringLiteral("color: {disabledText};")));
    _listPages->addWidget(_notice);
    bookLayout->addWidget(_listPages, 1);
    _area->addWidget(book);
    layout->addWidget(_area, 1);
    connect(_filterField, &QLineEdit::textChanged, this, &AddressBookDialog::_filter);

    auto* divider = new QFrame(card());
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(Theme::sheet(QStringLiteral("color: {divider};")));
    layout->addWidget(divider);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    _takeOver = new QPushButton(card());
    _takeOver->setObjectName(QStringLiteral("takeOverButton"));
    _takeOver->setAutoDefault(false);
    _takeOver->setStyleSheet(
        Theme::sheet(QStringLiteral("QPushButton:disabled { color: {disabledText}; background: transparent; }")));
    connect(_takeOver, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(_takeOver);
    auto* close = new QPushButton(QStringLiteral("Schließen"), card());
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    buttons->addStretch();
    layout->addLayout(buttons);
    _updateButton();

    runDetached(_load());
}

AddressBookDialog::~AddressBookDialog() = default;

QCoro::Task<void> AddressBookDialog::_load()
{
    QPointer<AddressBookDialog> self(this);
    VezOreClientFactory* clients = _app.clients;
    const Outcome<VezOreListResult<Address>> answer = co_await captured(
        [clients](QString key) {
            return clients->withClient(std::move(key), [](const Client& client) { return client.getAddresses(); });
        },
        _accountKey);
    if (!self)
        co_return;
    if (!answer)
        _showFailure(answer.failureText());
    else
        _showAddresses(answer->data);
}

void AddressBookDialog::_showAddresses(QList<Address> addresses)
{
    QSet<QString> listed;
    for (const FaxJobRecipient& recipient : std::as_const(_recipients))
        listed.insert(RecipientRules::comparableNumber(recipient.faxNumber));
    _model->setAddresses(addresses, listed);
    _filter(_filterField->text());
    _area->setCurrentIndex(2);
    _filterField->setFocus(Qt::OtherFocusReason);
}

void AddressBookDialog::_showFailure(const QString& failureText)
{
    _failureDetails->setText(u'(' % failureText % u')');
    _area->setCurrentIndex(1);
}

void AddressBookDialog::_filter(const QString& text)
{
    _shown->setFilter(text.toLower());
    if (_shown->rowCount() > 0)
    {
        _listPages->setCurrentIndex(0);
        return;
    }
    _notice->setText(text.isEmpty() ? QStringLiteral("Keine Adressen im Adressbuch vorhanden")
                                    : QStringLiteral("Keine Adresse(n) zu Ihrem Suchbegriff gefunden"));
    _listPages->setCurrentIndex(1);
}

void AddressBookDialog::toggle(const QModelIndex& shownIndex)
{
    const QModelIndex source = _shown->mapToSource(shownIndex);
    if (!source.isValid())
        return;
    _model->toggle(source.row());
    _updateButton();
}

void AddressBookDialog::_updateButton()
{
    const qsizetype picked = _model->pickedRows().size();
    _takeOver->setText(picked == 0 ? QStringLiteral("Übernehmen") : QString::number(picked) % u" Übernehmen");
    _takeOver->setEnabled(picked > 0);
    _takeOver->setProperty("role", picked > 0 ? QStringLiteral("primary") : QString());
    _takeOver->style()->unpolish(_takeOver);
    _takeOver->style()->polish(_takeOver);
}

QList<Address> AddressBookDialog::pickedAddresses() const
{
    QList<Address> picked;
    for (const int row : _model->pickedRows())
        picked.append(_model->entries().at(row).address);
    return picked;
}

QCoro::Task<std::optional<QList<Address>>>
AddressBookDialog::showAsync(QWidget* context, AppContext app, QString accountKey, QList<FaxJobRecipient> recipients)
{
    auto* dialog = new AddressBookDialog(context, std::move(app), std::move(accountKey), recipients);
    QPointer<AddressBookDialog> guard(dialog);
    const int result = co_await awaitDialog(dialog);
    if (result != QDialog::Accepted || !guard)
        co_return std::nullopt;
    co_return guard->pickedAddresses();
}
