/*
 * Lets the user pick fax recipients from two sources, the fax service's address book and the own
 * contacts in a local store, and maintains the latter. Each source has its own list model; one
 * filter model sits between the view and whichever of them is shown. Ticks go from the card
 * delegate through the dialog to the model, and the dialog records them as pairs of model and row
 * in picking order. Loading, saving and importing run as coroutines that wait for work done
 * elsewhere and check that the dialog still exists before touching it again.
 */
#include "widgets/creation/address_book_dialog.h"

using namespace Qt::StringLiterals;

#include "contacts/contact_file.h"
#include "contacts/contact_import.h"
#include "contacts/contact_store.h"
#include "rules/recipient_rules.h"
#include "ui/async.h"
#include "utils/log.h"
#include "vezOre/client_factory.h"
#include "widgets/creation/contact_dialogs.h"
#include "widgets/kit/error_dialog.h"
#include "widgets/kit/labelled_field.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/loading_dialog.h"
#include "widgets/kit/message_dialog.h"
#include "widgets/kit/progress_spinner.h"
#include "widgets/kit/theme.h"

#include <QAbstractListModel>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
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
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

// Every address of the book with what the cards and the filter need, worked out once when the answer
// arrives: the display name, both texts in lower case, whether the job lists the number already (compared
// in comparable form) or the address has no number, and whether the user has picked the address (the
// dialog keeps the order of picking, across both sources). An address that is listed or has no number
// cannot be picked.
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

        // Decides both whether the card is enabled and whether a toggle has an effect, so the two
        // cannot drift apart.
        bool pickable() const { return !listed && !noNumber; }
    };

    using QAbstractListModel::QAbstractListModel;

    // Replaces all entries. The new ones start unpicked and row numbers may mean other addresses
    // afterwards, so the dialog has to drop or translate its recorded picks around this call. The
    // numbers in listedNumbers must already be in comparable form.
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
            // An address without a number is never looked up among the listed ones, so listed and
            // noNumber are not both true.
            entry.listed =
                !entry.noNumber && listedNumbers.contains(RecipientRules::comparableNumber(address.faxNumber));
            _entries.append(std::move(entry));
        }
        endResetModel();
    }

    const QList<Entry>& entries() const { return _entries; }

    // Flips the tick of one row, which must exist. A row that cannot be picked is left as it is
    // without any signal, so a caller who needs to know the outcome compares picked before and
    // after.
    void toggle(int row)
    {
        Entry& entry = _entries[row];
        if (!entry.pickable())
            return;
        entry.picked = !entry.picked;
        const QModelIndex changed = index(row);
        // Only the check state is reported, as nothing else of the entry changes here.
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
        // A screen reader gets name and number in one text, because the card draws them as two
        // separate lines.
        case Qt::AccessibleTextRole:
            return QString(entry.displayName % u", " % numberText(entry));
        case AddressBookDialog::numberRole:
            return entry.address.faxNumber;
        case AddressBookDialog::numberTextRole:
            return numberText(entry);
        // A key derived from the raw fax number, not from the row, so it stays the same under
        // filtering. Addresses with the same number share it.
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
        // Without ItemIsEnabled the delegate draws the card greyed; toggle() refuses such a row on
        // its own account too.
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
};

// The addresses whose number or display name holds the filter text (both compared in lower case), in
// the book's order. A changed filter resets the view once instead of moving rows one by one; a filter
// that extends the previous one searches only the rows shown so far.
class AddressFilterModel : public QAbstractProxyModel
{
public:
    using QAbstractProxyModel::QAbstractProxyModel;

    // Switches the source. The filter starts empty again here, so the dialog applies the text of
    // its filter field afterwards. The old book is disconnected first; otherwise its later changes
    // would be mapped onto rows of the new one.
    void setBook(AddressListModel* book)
    {
        beginResetModel();
        if (sourceModel())
            disconnect(sourceModel(), nullptr, this, nullptr);
        QAbstractProxyModel::setSourceModel(book);
        _book = book;
        // After a reset of the book the stored row numbers describe the old entries. The filter
        // text has not changed, so the rebuild has to be forced past the equality check in
        // setFilter.
        connect(book, &QAbstractItemModel::modelReset, this, [this] { setFilter(_filter, true); });
        connect(book, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                    for (int row = from.row(); row <= to.row(); ++row)
                    {
                        // The book reports its own row numbers, while the view knows only the
                        // shown ones. Rows that are filtered out have no counterpart and are
                        // skipped.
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
        // Whatever contains the longer text also contains the shorter one inside it. Going from
        // "mey" to "meyer" can therefore only drop rows, and the rows shown now are enough to
        // search. Going back to "me", or to another text, has to look at the whole book.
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
        // The list is flat: only column 0 without a parent has indexes, and parent() gives an
        // invalid index for every row.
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
    // Looks the row up in _shownAt instead of searching _rows, so reporting a changed tick costs
    // the same however long the book is. An entry of -1 means the filter hides the row.
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override
    {
        if (!sourceIndex.isValid() || sourceIndex.row() >= _shownAt.size())
            return {};
        const int row = _shownAt.at(sourceIndex.row());
        return row < 0 ? QModelIndex() : createIndex(row, 0);
    }

private:
    // Works out both directions of the mapping for the given text and has to run between
    // beginResetModel and endResetModel. With narrowing, _rows must still hold the result of the
    // previous, shorter filter.
    void _rebuild(const QString& lowerText, bool narrowing)
    {
        static const QList<AddressListModel::Entry> none;
        // Bound to the book's list itself: a conditional with a temporary on one side would copy it.
        const QList<AddressListModel::Entry>& entries = _book ? _book->entries() : none;
        QList<int> candidates;
        // Taken before _rows is cleared below, as the old result is the input of the narrowed
        // search.
        if (narrowing)
            candidates = _rows;
        _filter = lowerText;
        _rows.clear();
        // An empty filter lets every row through. The rows are visited in ascending order in both
        // branches, which keeps the book's order.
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
        // Inverts _rows. With six entries of which rows 1 and 4 are shown, _rows is {1, 4} and
        // _shownAt becomes {-1, 0, -1, -1, 1, -1}.
        _shownAt.fill(-1, entries.size());
        for (int shown = 0; shown < _rows.size(); ++shown)
            _shownAt[_rows.at(shown)] = shown;
    }

    // The same object as sourceModel(), kept with its concrete type so that the entries can be
    // read directly.
    AddressListModel* _book = nullptr;
    QString _filter;
    // For each shown row, the row in the book.
    QList<int> _rows;
    // For each row in the book, the shown row or -1.
    QList<int> _shownAt;
};

// One address as a card: a check box at the leading edge, the display name as title and the fax number
// under it. Cards of numbers the job has already are drawn disabled.
class AddressCardDelegate : public QStyledItemDelegate
{
public:
    static constexpr int cardHeight = 54;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Called with the index of the shown row, not of the book; the dialog maps it. It may be left
    // unset, and then a click changes nothing.
    std::function<void(const QModelIndex&)> onToggle;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool enabled = index.flags() & Qt::ItemIsEnabled;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // Of the 54 pixels of a row the card takes 48, which leaves a gap of 6 between neighbours,
        // and 12 pixels stay free at the right.
        const QRect card = option.rect.adjusted(0, 3, -12, -3);
        // With selection switched off in the view, the outline is what shows the current card, and
        // only while the list has the focus.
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
        // The pen is 2 wide and centred on the outline, so the inset of 1 keeps the frame within
        // the 17 pixel box.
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

        // The text starts 46 pixels in, which is 16 past the check box (13 + 17). Its height of 36
        // is split into two lines of 18 each.
        const QRect text = card.adjusted(46, 6, -12, -6);
        const QRect top(text.left(), text.top(), text.width(), text.height() / 2);
        const QRect bottom(text.left(), top.bottom(), text.width(), text.height() - top.height());
        QFont titleFont = option.font;
        titleFont.setBold(true);
        painter->setFont(titleFont);
        painter->setPen(enabled ? Theme::primaryText() : Theme::disabledText());
        // Measured with the bold font, because the regular one would report too small a width and
        // the elided name could still be cut off.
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

    // Before the view has a width, 200 stands in for it. The height is the same for every card,
    // which the view's uniform item sizes rely on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width() > 0 ? option.rect.width() : 200, cardHeight);
    }

    // Handles the event itself instead of calling the base class, which would try to write the
    // check state through the model; here the tick has to pass through the dialog so that the
    // picking order is kept. Returning true marks the event as used.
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
            // A double click is claimed without toggling, since the tick is changed on the release
            // of the button. Everything else is left to the view.
            return event->type() == QEvent::MouseButtonDblClick;
        }
        if (onToggle)
            onToggle(index);
        return true;
    }
};

namespace {
// The result of reading the store: either the contacts or, with an empty list, the text of the
// failure.
struct ReadContacts
{
    QList<Contact> contacts;
    std::optional<QString> failure;
};

// Runs on a worker thread, so it takes only the path and touches nothing of the dialog. A store
// failure is carried back as text for the error dialog.
ReadContacts readContacts(const QString& path)
{
    try
    {
        return {ContactStore(path).all(), std::nullopt};
    }
    catch (const SqliteStoreException& failure)
    {
        return {{}, failure.message()};
    }
}

const QString contactFiles = QStringLiteral("Kontaktdateien (*.vcf *.csv);;Alle Dateien (*)");
} // namespace

// Builds the whole dialog first and starts both loads last. The two stacked widgets are addressed
// by page number elsewhere, so the order in which their pages are added matters.
AddressBookDialog::AddressBookDialog(QWidget* parent, AppContext app, QString accountKey,
                                     const QList<FaxJobRecipient>& recipients)
    : OverlayDialog(parent, true, 0.6), _app(std::move(app)), _accountKey(std::move(accountKey)),
      _recipients(recipients), _contactsPath(ContactStore::pathOf(_app.config))
{
    setObjectName(QStringLiteral("addressBookDialog"));
    setWindowTitle(QStringLiteral("Adressbuch"));
    // The card is 96 pixels lower than the covered window but at least 320: a window of 900 gives
    // 804, one of 400 gives 320 instead of 304.
    if (const QWidget* window = coveredWindow())
        card()->setFixedHeight(qMax(320, window->height() - 96));
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    _sources = new QTabBar(card());
    _sources->setObjectName(QStringLiteral("addressSources"));
    _sources->setAccessibleName(QStringLiteral("Quelle"));
    // The order of the tabs is fixed by the code that reads them: index 1 counts as the own
    // contacts, and showSource uses the value of Source as the tab index.
    _sources->addTab(QStringLiteral("Faxdienst"));
    _sources->addTab(QStringLiteral("Eigene Kontakte"));
    _sources->setExpanding(false);
    layout->addWidget(_sources);

    // The request area: progress, the failure, or the filter with the cards.
    _area = new QStackedWidget(card());
    _area->setObjectName(QStringLiteral("addressArea"));
    auto* progress = new QWidget(_area);
    auto* progressLayout = new QVBoxLayout(progress);
    auto* spinner = new ProgressSpinner(progress);
    spinner->setObjectName(QStringLiteral("addressProgress"));
    progressLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // Page 0 of the area. The failure becomes page 1 and the book page 2, the same numbers that
    // _serviceState holds.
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
    _ownModel = new AddressListModel(this);
    _shown = new AddressFilterModel(this);
    // Starts with the service's book, matching the tab that is current at first.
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
    // Ticks replace the selection. The current index still moves with keys and clicks, and it
    // names the contact to edit or delete.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An opaque list in the box's tint: a repaint of the cards then needs nothing painted beneath them.
    _list->setStyleSheet(QStringLiteral("QListView { background: %1; }").arg(Theme::brandTint(0.06).name()));
    _list->viewport()->setAutoFillBackground(true);
    boxLayout->addWidget(_list);
    // Page 0 is the box with the cards and page 1 the notice; _filter switches between them.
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

    // What can be done with the own contacts.
    _ownActions = new QWidget(card());
    _ownActions->setObjectName(QStringLiteral("ownContactActions"));
    // Two rows: the window's width does not hold all five at their full length.
    auto* actionRows = new QVBoxLayout(_ownActions);
    actionRows->setContentsMargins(0, 0, 0, 0);
    actionRows->setSpacing(4);
    auto* editing = new QHBoxLayout;
    auto* files = new QHBoxLayout;
    actionRows->addLayout(editing);
    actionRows->addLayout(files);
    const auto actionButton = [this](QHBoxLayout* row, const QString& name, const QString& text) {
        auto* button = new QPushButton(text, _ownActions);
        button->setObjectName(name);
        // Push buttons in a QDialog are auto-default ones unless told otherwise, and Enter in the
        // filter field would then press one of them.
        button->setAutoDefault(false);
        // Keeps the layout from squeezing the button below the width of its text.
        button->setMinimumWidth(button->sizeHint().width());
        row->addWidget(button);
        return button;
    };
    connect(actionButton(editing, QStringLiteral("newContactButton"), QStringLiteral("Neuer Kontakt")),
            &QPushButton::clicked, this, [this] { runDetached(_newContact()); });
    _editButton = actionButton(editing, QStringLiteral("editContactButton"), QStringLiteral("Bearbeiten"));
    connect(_editButton, &QPushButton::clicked, this, [this] { runDetached(_editContact()); });
    _removeButton = actionButton(editing, QStringLiteral("removeContactButton"), QStringLiteral("Löschen"));
    connect(_removeButton, &QPushButton::clicked, this, [this] { runDetached(_removeContact()); });
    editing->addStretch();
    connect(actionButton(files, QStringLiteral("importContactsButton"), QStringLiteral("Kontakte importieren…")),
            &QPushButton::clicked, this, [this] { runDetached(_importContacts()); });
    connect(actionButton(files, QStringLiteral("exportContactsButton"), QStringLiteral("Kontakte exportieren…")),
            &QPushButton::clicked, this, [this] { runDetached(_exportContacts()); });
    files->addStretch();
    // Hidden because the dialog opens on the service's tab; showSource shows the row again.
    _ownActions->hide();
    layout->addWidget(_ownActions);
    // Has to follow setModel, which gives the view a new selection model. Changing the book later
    // keeps the filter model in place, and with it this connection.
    connect(_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &AddressBookDialog::_updateOwnButtons);
    // Reached by a click on a tab as well as by showSource itself when it changes the tab.
    connect(_sources, &QTabBar::currentChanged, this,
            [this](int index) { showSource(index == 1 ? Source::own : Source::service); });

    // The keys of the actions, as in other programs' address books: Ctrl+Tab changes the source, Ctrl+N
    // makes a contact, and on the list F2 edits and Del deletes the current one (the filter field keeps
    // Del for itself). Each works only where its button does.
    const auto onKeys = [this](QWidget* scope, const QList<QKeySequence>& keys, Qt::ShortcutContext context,
                               const std::function<void()>& run) {
        for (const QKeySequence& key : keys)
        {
            auto* shortcut = new QShortcut(key, scope);
            shortcut->setContext(context);
            connect(shortcut, &QShortcut::activated, this, run);
        }
    };
    // With two tabs, forwards and backwards lead to the same place, so both keys do the same.
    onKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
           Qt::WindowShortcut, [this] { showSource(source() == Source::own ? Source::service : Source::own); });
    // The test of the source is needed besides isEnabled: the new contact button stays enabled
    // while its row is hidden, and click() works on hidden buttons too.
    const auto clickIfUsable = [this](QPushButton* button) {
        if (source() == Source::own && button->isEnabled())
            button->click();
    };
    auto* newButton = _ownActions->findChild<QPushButton*>(QStringLiteral("newContactButton"));
    onKeys(this, {QKeySequence::New}, Qt::WindowShortcut, [=] { clickIfUsable(newButton); });
    // Limited to the focused list, so these keys keep their usual meaning while the filter field
    // is being edited.
    onKeys(_list, {QKeySequence(Qt::Key_F2)}, Qt::WidgetShortcut, [=, this] { clickIfUsable(_editButton); });
    onKeys(_list, {QKeySequence::Delete}, Qt::WidgetShortcut, [=, this] { clickIfUsable(_removeButton); });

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

    // A QCoro task runs at once up to its first suspension, so the widgets and models that the
    // loads use must exist by now.
    runDetached(_load());
    runDetached(_loadOwn());
}

AddressBookDialog::~AddressBookDialog() = default;

// Asks the service for its addresses and shows either them or the failure. The request gets the
// client factory and a key passed along as an argument, not the dialog, so it does not depend on
// the dialog still being there.
QCoro::Task<void> AddressBookDialog::_load()
{
    // The dialog can be closed and deleted while the coroutine waits. The pointer then turns null,
    // and after each wait it is tested before any member is used.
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

// Fills the service's book. The result is recorded in _serviceState in any case; page, filter and
// focus are touched only when the service's tab is shown, so an answer arriving late does not
// disturb someone working with the own contacts.
void AddressBookDialog::_showAddresses(QList<Address> addresses)
{
    QSet<QString> listed;
    for (const FaxJobRecipient& recipient : std::as_const(_recipients))
        listed.insert(RecipientRules::comparableNumber(recipient.faxNumber));
    // The recorded rows belong to the old list, and the entries set next all start unpicked.
    _forgetPicks(_model);
    _model->setAddresses(addresses, listed);
    _serviceState = 2;
    if (source() != Source::service)
        return;
    // The reset has already filtered the new entries; this call chooses between the cards and the
    // notice.
    _filter(_filterField->text());
    _area->setCurrentIndex(2);
    _filterField->setFocus(Qt::OtherFocusReason);
}

void AddressBookDialog::_showFailure(const QString& failureText)
{
    _failureDetails->setText(u'(' % failureText % u')');
    // Remembered for a later change of tab, when showSource brings up this page.
    _serviceState = 1;
    if (source() == Source::service)
        _area->setCurrentIndex(1);
}

AddressBookDialog::Source AddressBookDialog::source() const
{
    return _sources->currentIndex() == 1 ? Source::own : Source::service;
}

// Shows the given source. If the tab is not yet the right one, only the tab is changed; its
// currentChanged signal calls this method again, and the second call does the work. That way the
// switch happens once, whether it began with a click, a key or a call.
void AddressBookDialog::showSource(Source source)
{
    if (_sources->currentIndex() != int(source))
    {
        _sources->setCurrentIndex(int(source));
        return;
    }
    const bool own = source == Source::own;
    _shown->setBook(own ? _ownModel : _model);
    _ownActions->setVisible(own);
    // The own contacts have no page for progress or failure; a failed read is told in a dialog
    // over the list. The service returns to whatever state its request has reached.
    _area->setCurrentIndex(own ? 2 : _serviceState);
    // setBook has emptied the filter, so the text still standing in the field is applied to the
    // new source.
    _filter(_filterField->text());
    // The model reset has cleared the current index without a currentChanged signal, so the
    // buttons are updated here.
    _updateOwnButtons();
}

// Reads the own contacts from the store on a worker thread. It runs when the dialog opens and
// again after contacts were saved, deleted or imported, so that the list follows the store.
// Without a path there is nothing to read.
QCoro::Task<void> AddressBookDialog::_loadOwn()
{
    if (_contactsPath.isEmpty())
        co_return;
    QPointer<AddressBookDialog> self(this);
    QFuture<ReadContacts> reading = QtConcurrent::run(readContacts, _contactsPath);
    ReadContacts read = co_await reading;
    if (!self)
        co_return;
    if (read.failure)
        _showOwnFailure(*read.failure);
    else
        _showOwn(std::move(read.contacts));
}

// Replaces the own contacts and carries the ticks over. _ownContacts and the entries of _ownModel
// keep the same order, row for row, and _currentContact relies on that.
void AddressBookDialog::_showOwn(QList<Contact> contacts)
{
    _ownContacts = std::move(contacts);
    QList<Address> addresses;
    addresses.reserve(_ownContacts.size());
    for (const Contact& contact : std::as_const(_ownContacts))
        addresses.append(contact.toAddress());
    QSet<QString> listed;
    for (const FaxJobRecipient& recipient : std::as_const(_recipients))
        listed.insert(RecipientRules::comparableNumber(recipient.faxNumber));
    // What was ticked stays ticked across the reload, in its order: own contacts by their id (a deleted
    // one is gone), the service's cards as they were.
    QList<std::pair<AddressListModel*, qint64>> ticked;
    // Collected before setAddresses, while the recorded rows still match the entries. Suppose ids
    // 5, 7 and 9 are in rows 0 to 2 and rows 2 and 0 were ticked in that order: this notes 9, 5.
    // If 7 has been deleted, the new rows are 1 and 0, and the order of picking is unchanged.
    for (const auto& [book, row] : std::as_const(_pickOrder))
        ticked.append({book, book == _ownModel ? book->entries().at(row).address.id : qint64(row)});
    _ownModel->setAddresses(addresses, listed);
    QHash<qint64, int> rowOf;
    for (int row = 0; row < _ownModel->entries().size(); ++row)
        rowOf.insert(_ownModel->entries().at(row).address.id, row);
    _pickOrder.clear();
    for (const auto& [book, key] : std::as_const(ticked))
    {
        if (book != _ownModel)
        {
            _pickOrder.append({book, int(key)});
            continue;
        }
        const auto found = rowOf.constFind(key);
        // Besides deleted contacts, those that can no longer be picked lose their tick, for
        // example when an edit gave one a number that the job already lists.
        if (found == rowOf.constEnd() || !_ownModel->entries().at(*found).pickable())
            continue;
        // The entries are new and unpicked, so a toggle ticks them. The model is called directly,
        // because the dialog's toggle expects a row of the filtered view.
        _ownModel->toggle(*found);
        _pickOrder.append({_ownModel, *found});
    }
    // The number of picks may have shrunk.
    _updateButton();
    if (source() == Source::own)
        _filter(_filterField->text());
    _updateOwnButtons();
}

// Reports the failure without changing the list, which keeps the contacts read last. The caller
// does not wait for the dialog to be closed.
void AddressBookDialog::_showOwnFailure(const QString& text)
{
    Log::w(u"contacts not read: " % text);
    QCoro::Task<void> telling =
        showErrorDialog(this, QStringLiteral("Die eigenen Kontakte können nicht gelesen werden."), text);
    runDetached(std::move(telling));
}

// Drops the picks of one book; those of the other stay in their order.
void AddressBookDialog::_forgetPicks(AddressListModel* model)
{
    _pickOrder.removeIf([model](const std::pair<AddressListModel*, int>& pick) { return pick.first == model; });
}

// Gives the contact under the list's current index, or nothing on the service's tab or without a
// current card. The view's row is first mapped to the book, since a filter shifts the rows. The
// result is a copy, so it stays usable while the list is reloaded.
std::optional<Contact> AddressBookDialog::_currentContact() const
{
    if (source() != Source::own)
        return std::nullopt;
    const QModelIndex current = _shown->mapToSource(_list->currentIndex());
    if (!current.isValid() || current.row() >= _ownContacts.size())
        return std::nullopt;
    return _ownContacts.at(current.row());
}

void AddressBookDialog::_updateOwnButtons()
{
    const bool chosen = _currentContact().has_value();
    _editButton->setEnabled(chosen);
    _removeButton->setEnabled(chosen);
}

namespace {
// Runs `work` on a worker; the message of the Exception it fails with, or nothing when it succeeds.
template <typename Work>
QFuture<std::optional<QString>> onWorker(Work work)
{
    // The work is moved into the task and should hold copies of what it needs, as the dialog may
    // be gone before it ends. Failures come back as a value, which lets the waiting coroutine
    // treat them like any other result.
    return QtConcurrent::run([work = std::move(work)]() -> std::optional<QString> {
        try
        {
            work();
            return std::nullopt;
        }
        catch (const Exception& failure)
        {
            return failure.message();
        }
    });
}
} // namespace

QCoro::Task<void> AddressBookDialog::_newContact()
{
    Contact contact;
    // A number typed in the filter is the new contact's number.
    const QString typed = RecipientRules::normalizedNumber(_filterField->text());
    // Text that is not an acceptable number, such as a name, leaves the number empty.
    if (!RecipientRules::numberRefusal(typed))
        contact.faxNumber = typed;
    co_await _editAndSave(std::move(contact));
}

QCoro::Task<void> AddressBookDialog::_editContact()
{
    // Does nothing when there is no current contact.
    if (std::optional<Contact> contact = _currentContact())
        co_await _editAndSave(std::move(*contact));
}

// Edits a contact, stores it and reloads the list; it serves both new and existing contacts. The
// contact is taken by value because it has to live in the coroutine across the waits.
QCoro::Task<void> AddressBookDialog::_editAndSave(Contact contact)
{
    QPointer<AddressBookDialog> self(this);
    // The editor opens again with what was typed until it is saved or cancelled.
    while (true)
    {
        const std::optional<Contact> edited = co_await ContactEditDialog::edit(this, contact);
        if (!self || !edited)
            co_return;
        // Kept for the next round, so that after a failure the editor starts from what was typed
        // and not from the old values.
        contact = *edited;
        const QString path = _contactsPath;
        QFuture<std::optional<QString>> saving = onWorker([path, contact] {
            const ContactStore store(path);
            // An id other than 0 belongs to a stored contact, which is updated; 0 means the
            // contact is added. A number that is already taken is reported by add as a result, and
            // the exception turns it into the same failure text as an error of the store.
            if (contact.id != 0)
                store.update(contact);
            else if (store.add(contact) == ContactStore::Added::alreadyThere)
                throw Exception(ContactStore::takenText(contact.faxNumber, store.findNumber(contact.faxNumber)));
        });
        const std::optional<QString> failure = co_await saving;
        if (!self)
            co_return;
        if (!failure)
            break;
        co_await showErrorDialog(this, QStringLiteral("Der Kontakt kann nicht gespeichert werden."), *failure);
        if (!self)
            co_return;
    }
    co_await _loadOwn();
}

QCoro::Task<void> AddressBookDialog::_removeContact()
{
    QPointer<AddressBookDialog> self(this);
    // Fetched before the question is asked, so the contact named in the question is the one
    // deleted, wherever the current index moves meanwhile.
    const std::optional<Contact> contact = _currentContact();
    if (!contact)
        co_return;
    const bool remove = co_await showConfirmationDialog(
        this, u"Den Kontakt „"_s % contact->shownName() % u"“ (" % contact->faxNumber % u") löschen?",
        QStringLiteral("Abbrechen"), QStringLiteral("Löschen"), ConfirmationDefault::cancel);
    if (!self || !remove)
        co_return;
    const QString path = _contactsPath;
    const qint64 id = contact->id;
    QFuture<std::optional<QString>> removing = onWorker([path, id] { ContactStore(path).remove(id); });
    const std::optional<QString> failure = co_await removing;
    if (!self)
        co_return;
    if (failure)
        co_await showErrorDialog(this, QStringLiteral("Der Kontakt kann nicht gelöscht werden."), *failure);
    // Reloads after a failure too, so the list shows what the store really holds. The dialog is
    // tested again because the error dialog was another wait.
    if (self)
        co_await _loadOwn();
}

namespace {
// Holds either a plan or, when plan is empty, the text that says why there is none.
struct PlannedImport
{
    std::optional<ContactImport> plan;
    QString refusal;
};

// Runs on a worker: reads the chosen file and the present contacts and lets ContactImport compare
// them. Nothing is written yet. A refused file and an unreadable store both end as refusal text.
PlannedImport planImport(const QString& file, const QString& store)
{
    try
    {
        return {ContactImport::plan(ContactFile::readFile(file), ContactStore(store).all()), QString()};
    }
    catch (const ContactFileRefusal& refusal)
    {
        return {std::nullopt, refusal.message()};
    }
    catch (const SqliteStoreException& failure)
    {
        return {std::nullopt, failure.message()};
    }
}
} // namespace

// Imports in three steps: plan on a worker, ask the user, then store on a worker. Leaving the file
// chooser or declining the plan ends it before anything is written.
QCoro::Task<void> AddressBookDialog::_importContacts()
{
    QPointer<AddressBookDialog> self(this);
    const QString file = _app.systemActions.chooseOpenFile(this, QStringLiteral("Kontakte importieren"), contactFiles);
    if (file.isEmpty() || !self)
        co_return;
    LoadingDialogGuard loading = showLoadingDialog(this, QStringLiteral("Kontakte werden gelesen..."));
    QFuture<PlannedImport> planning = QtConcurrent::run(planImport, file, _contactsPath);
    const PlannedImport planned = co_await planning;
    // Closed before the result is looked at, so neither the error nor the confirmation appears
    // together with the loading dialog.
    loading.close();
    if (!self)
        co_return;
    if (!planned.plan)
    {
        co_await showErrorDialog(this, QStringLiteral("Die Kontakte können nicht importiert werden."), planned.refusal);
        co_return;
    }
    const bool take = co_await ContactImportDialog::confirm(this, file, *planned.plan);
    if (!self || !take)
        co_return;
    const QString path = _contactsPath;
    // Only the contacts that the plan selected are copied into the task; the rest of the file is
    // not stored.
    const QList<Contact> contacts = planned.plan->toImport;
    QFuture<std::optional<QString>> storing = onWorker([path, contacts] { ContactStore(path).addAll(contacts); });
    const std::optional<QString> failure = co_await storing;
    if (!self)
        co_return;
    if (failure)
        co_await showErrorDialog(this, QStringLiteral("Die Kontakte können nicht importiert werden."), *failure);
    if (self)
        co_await _loadOwn();
}

// Writes all contacts of the store to the chosen file, regardless of filter and ticks. They are
// read afresh on the worker. Only a failure is reported, and no reload follows, as the store is
// not changed.
QCoro::Task<void> AddressBookDialog::_exportContacts()
{
    QPointer<AddressBookDialog> self(this);
    const QString path = _app.systemActions.chooseSaveFile(this, QStringLiteral("Kontakte exportieren"),
                                                           QDir::home().filePath(QStringLiteral("Kontakte.vcf")),
                                                           QStringLiteral("vCard (*.vcf);;CSV (*.csv)"));
    if (path.isEmpty() || !self)
        co_return;
    const QString store = _contactsPath;
    QFuture<std::optional<QString>> saving =
        onWorker([store, path] { ContactExport::save(ContactStore(store).all(), path); });
    const std::optional<QString> failure = co_await saving;
    if (self && failure)
        co_await showErrorDialog(this, QStringLiteral("Die Kontakte können nicht exportiert werden."), *failure);
}

// Applies the text and decides what the list area shows: the cards if any row is left, otherwise a
// notice. A text in the field takes precedence in the choice of the notice, so a search without
// hits is not mistaken for an empty book.
void AddressBookDialog::_filter(const QString& text)
{
    // The filter model expects lower case, the form in which the entries keep their name and
    // number.
    _shown->setFilter(text.toLower());
    if (_shown->rowCount() > 0)
    {
        _listPages->setCurrentIndex(0);
        return;
    }
    const bool own = source() == Source::own;
    _notice->setText(!text.isEmpty() ? QStringLiteral("Keine Adresse(n) zu Ihrem Suchbegriff gefunden")
                     : own           ? QStringLiteral("Noch keine eigenen Kontakte gespeichert")
                                     : QStringLiteral("Keine Adressen im Adressbuch vorhanden"));
    _listPages->setCurrentIndex(1);
}

// Ticks or unticks the card at a row of the filtered view and keeps _pickOrder in step with the
// model.
void AddressBookDialog::toggle(const QModelIndex& shownIndex)
{
    const QModelIndex index = _shown->mapToSource(shownIndex);
    if (!index.isValid())
        return;
    AddressListModel* book = source() == Source::own ? _ownModel : _model;
    // The model silently refuses rows that cannot be picked. Comparing before and after records
    // only real changes, so a pair stands in the list at most once and removeOne is enough.
    const bool wasPicked = book->entries().at(index.row()).picked;
    book->toggle(index.row());
    const bool picked = book->entries().at(index.row()).picked;
    if (picked && !wasPicked)
        _pickOrder.append({book, index.row()});
    else if (!picked && wasPicked)
        _pickOrder.removeOne(std::pair<AddressListModel*, int>(book, index.row()));
    _updateButton();
}

// Shows the number of picks on the button, for instance "3 Übernehmen", and enables it from the
// first pick on.
void AddressBookDialog::_updateButton()
{
    const qsizetype picked = _pickOrder.size();
    _takeOver->setText(picked == 0 ? QStringLiteral("Übernehmen") : QString::number(picked) % u" Übernehmen");
    _takeOver->setEnabled(picked > 0);
    _takeOver->setProperty("role", picked > 0 ? QStringLiteral("primary") : QString());
    // A style sheet does not react to a changed property by itself; polishing anew makes it
    // evaluate the role again.
    _takeOver->style()->unpolish(_takeOver);
    _takeOver->style()->polish(_takeOver);
}

// Gives the picks of both sources in the order of ticking. The recorded rows must match the
// models' present entries, which is why each reload adjusts _pickOrder.
QList<Address> AddressBookDialog::pickedAddresses() const
{
    QList<Address> picked;
    for (const auto& [book, row] : _pickOrder)
        picked.append(book->entries().at(row).address);
    return picked;
}

// Shows the dialog and completes with the picked addresses, or with nothing when it was closed
// without taking them over. The arguments are taken by value, since references could dangle once
// the coroutine is suspended.
QCoro::Task<std::optional<QList<Address>>>
AddressBookDialog::showAsync(QWidget* context, AppContext app, QString accountKey, QList<FaxJobRecipient> recipients)
{
    auto* dialog = new AddressBookDialog(context, std::move(app), std::move(accountKey), recipients);
    QPointer<AddressBookDialog> guard(dialog);
    const int result = co_await awaitDialog(dialog);
    // The picks live in the dialog, so they can be read only if it still exists after the wait.
    if (result != QDialog::Accepted || !guard)
        co_return std::nullopt;
    co_return guard->pickedAddresses();
}
