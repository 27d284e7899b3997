/*
 * Collects the recipients of a fax job from typed numbers, suggestions, the address book and the
 * clipboard, and keeps them in one list model. Additions from these sources end in _append, which
 * updates the model, the count and the scroll position and emits recipientsChanged. Typing feeds
 * the lookup, whose states come back to _showLookupState and fill a box that floats over the
 * window while the entry has the focus. Dialogs, the clipboard import and the reading of own
 * contacts are coroutines, so the form can be hidden or destroyed while they wait; each must guard
 * for that before it touches the form again.
 */
#include "widgets/creation/recipients_form.h"

#include "contacts/contact_store.h"

#include "rules/recipient_rules.h"
#include "utils/async_task.h"
#include "utils/log.h"
#include "vezOre/client_factory.h"
#include "widgets/creation/address_book_dialog.h"
#include "widgets/creation/recipient_cards.h"
#include "widgets/kit/icons.h"
#include "widgets/kit/labelled_field.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/message_dialog.h"
#include "widgets/kit/progress_spinner.h"
#include "widgets/kit/theme.h"

#include <QAction>
#include <QClipboard>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

QIcon moreIcon(const QColor& colour)
{
    return Icons::drawn([colour](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        for (const int y : {5, 12, 19})
            painter.drawEllipse(QPointF(12, y), 2.2, 2.2);
    });
}

// One address in the suggestion box. It never takes the keyboard focus, so typing goes on in the entry.
class SuggestionRow : public QFrame
{
public:
    SuggestionRow(const Address& address, QWidget* parent) : QFrame(parent), _address(address)
    {
        setObjectName(u"recipient_" % address.faxNumber);
        // The class has no Q_OBJECT, so a style sheet sees it as a plain QFrame; this property is
        // what the box's selectors use to find the rows.
        setProperty("suggestionRow", true);
        setAttribute(Qt::WA_StyledBackground);
        setFocusPolicy(Qt::NoFocus);
        // An address without a fax number is shown, greyed, but cannot be chosen.
        const bool choosable = !RecipientRules::lacksFaxNumber(address.faxNumber);
        setEnabled(choosable);
        if (choosable)
            setCursor(Qt::PointingHandCursor);
        const QString displayName = address.getDisplayName();
        const QString numberText = choosable ? address.faxNumber : RecipientRules::noFaxNumberText();
        setAccessibleName(displayName.isEmpty() ? numberText : displayName % u", " % numberText);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(16);
        // A long name is cut short; the number always shows in full.
        auto* name = new ElidedLabel(displayName, this);
        name->setObjectName(QStringLiteral("suggestionName"));
        name->setStyleSheet(Theme::sheet(QStringLiteral("color: {secondaryText};")));
        auto* number = plainLabel(numberText, this);
        number->setObjectName(QStringLiteral("suggestionNumber"));
        if (!choosable)
            number->setStyleSheet(Theme::sheet(QStringLiteral("color: {disabledText};")));
        // The shares 2 and 3 divide the spare width between name and number.
        row->addWidget(name, 2);
        row->addWidget(number, 3);
    }

    const Address& address() const { return _address; }
    std::function<void(const Address&)> onChosen;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        // The row keeps the mouse from press to release, so a release outside its rectangle is
        // possible and cancels the choice.
        if (isEnabled() && rect().contains(event->position().toPoint()) && onChosen)
            onChosen(_address);
    }

private:
    Address _address;
};

} // namespace

// The box under the entry field: progress, the hint and the addresses, the text for an empty answer or
// the failure. It stands in the window above the other widgets and never takes the keyboard focus.
class RecipientSuggestionBox : public QFrame
{
public:
    explicit RecipientSuggestionBox(QWidget* window) : QFrame(window)
    {
        setObjectName(QStringLiteral("recipientSuggestions"));
        setAttribute(Qt::WA_StyledBackground);
        setFocusPolicy(Qt::NoFocus);
        setStyleSheet(Theme::sheet(QStringLiteral(
            "QFrame#recipientSuggestions { background: {surface}; border: 1px solid {boxBorder}; border-radius: 4px; }"
            "QFrame[suggestionRow=\"true\"] { background: transparent; border: none; }"
            "QFrame[suggestionRow=\"true\"]:hover, QFrame[highlighted=\"true\"] { background: {rowHighlight}; }"
            "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }")));
        _layout = new QVBoxLayout(this);
        _layout->setContentsMargins(1, 1, 1, 1);
    }

    std::function<void(const Address&)> onChosen;

    // Builds the content anew for each state instead of changing the old one. Size and place are
    // not touched here: the caller must place the box afterwards, since the wanted height depends
    // on the new content.
    void setState(const RecipientLookup::State& state)
    {
        if (_content)
        {
            _layout->removeWidget(_content);
            // Deferred, because choosing a row clears the entry, and the changed text goes to the
            // lookup, whose new state leads here. Should that happen while the clicked row's
            // handler is still running, an immediate delete would destroy the row under it.
            _content->deleteLater();
        }
        // The pointers belong to the old content and would dangle once it is deleted; the
        // highlight is an index into them and goes with them.
        _rows.clear();
        _highlight = -1;
        _content = new QWidget(this);
        auto* column = new QVBoxLayout(_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        using Kind = RecipientLookup::State::Kind;
        switch (state.kind)
        {
        case Kind::hidden:
            break;
        case Kind::progress:
        {
            auto* spinner = new ProgressSpinner(_content, 24);
            spinner->setObjectName(QStringLiteral("suggestionProgress"));
            column->addSpacing(8);
            column->addWidget(spinner, 0, Qt::AlignCenter);
            column->addSpacing(8);
            break;
        }
        case Kind::empty:
            column->addWidget(boldLine(RecipientLookup::emptyText(), QStringLiteral("suggestionEmpty")));
            break;
        case Kind::suggestions:
        {
            auto* scroll = new QScrollArea(_content);
            scroll->setObjectName(QStringLiteral("suggestionScroll"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setFocusPolicy(Qt::NoFocus);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Created without a parent, as setWidget below hands it to the scroll area, which then
            // owns it.
            auto* rows = new QWidget;
            auto* rowLayout = new QVBoxLayout(rows);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(0);
            for (const Address& suggestion : state.suggestions)
            {
                if (RecipientLookup::isHint(suggestion))
                {
                    // The hint arrives as an entry among the addresses but is drawn as a text
                    // line, so it can be neither clicked nor highlighted. boldLine gives the label
                    // _content as parent; adding it to this layout moves it to the rows widget.
                    rowLayout->addWidget(boldLine(RecipientLookup::hintText(), QStringLiteral("suggestionHint")));
                    continue;
                }
                auto* row = new SuggestionRow(suggestion, rows);
                // The box's handler is looked up at the click, not copied when the row is built,
                // so a handler set later still applies.
                row->onChosen = [this](const Address& address) {
                    if (onChosen)
                        onChosen(address);
                };
                // Up and Down pass over the rows that cannot be chosen.
                if (row->isEnabled())
                    _rows.append(row);
                rowLayout->addWidget(row);
            }
            // Takes up the spare height, so that a few rows stay at the top instead of being
            // spread out.
            rowLayout->addStretch();
            scroll->setWidget(rows);
            column->addWidget(scroll);
            break;
        }
        case Kind::failure:
        {
            auto* failure = new QWidget(_content);
            auto* lines = new QVBoxLayout(failure);
            lines->setContentsMargins(8, 8, 8, 8);
            lines->setSpacing(4);
            auto* text = plainLabel(state.failureText, failure);
            text->setObjectName(QStringLiteral("suggestionFailure"));
            text->setWordWrap(true);
            text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::errorColor().name()));
            lines->addWidget(text);
            if (!state.failureDetails.isEmpty())
            {
                auto* details = plainLabel(state.failureDetails, failure);
                details->setObjectName(QStringLiteral("suggestionFailureDetails"));
                details->setWordWrap(true);
                details->setStyleSheet(Theme::sheet(QStringLiteral("color: {disabledText};")));
                lines->addWidget(details);
            }
            column->addWidget(failure);
            break;
        }
        }
        _layout->addWidget(_content);
    }

    // The height the content asks for; the scrolling list of addresses asks for all its rows.
    int wantedHeight() const
    {
        // Before the first setState there is no content to measure.
        if (!_content)
            return 0;
        // The 2 pixels are the layout's margins of 1 pixel above and below, where the border is
        // drawn.
        int height = _content->sizeHint().height() + 2;
        // A scroll area's own size hint does not follow long content, so it is swapped for that of
        // the rows. With a content hint of 200, a scroll hint of 200 and rows of 500 the result is
        // 200 + 2 + 500 - 200 = 502; the form then caps it.
        if (auto* scroll = _content->findChild<QScrollArea*>())
            height += scroll->widget()->sizeHint().height() - scroll->sizeHint().height();
        return height;
    }

    // Up and Down in the entry field move a highlight over the addresses; Return then chooses it.
    bool moveHighlight(int step)
    {
        // False lets the event filter pass the key on to the entry field, as with the progress or
        // failure text, which have no rows.
        if (_rows.isEmpty())
            return false;
        // With three rows and no highlight, Down goes to row 0 and Up to row 2. From then on the
        // index is clamped: Down on row 2 stays there and does not wrap round.
        const int next = _highlight < 0 ? (step > 0 ? 0 : int(_rows.size()) - 1)
                                        : qBound(0, _highlight + step, int(_rows.size()) - 1);
        if (_highlight >= 0)
            markHighlight(_rows[_highlight], false);
        _highlight = next;
        markHighlight(_rows[_highlight], true);
        if (auto* scroll = _content->findChild<QScrollArea*>())
            scroll->ensureWidgetVisible(_rows[_highlight], 0, 0);
        return true;
    }
    std::optional<Address> highlighted() const
    {
        // Hiding the box keeps the highlight index, so visibility is checked too: after Escape,
        // Return must take the typed text and not the row marked before.
        if (_highlight < 0 || _highlight >= _rows.size() || !isVisible())
            return std::nullopt;
        // The cast holds because setState puts nothing but SuggestionRow objects into _rows. The
        // address is returned as a copy, which stays valid when the next state discards the rows.
        return static_cast<SuggestionRow*>(_rows[_highlight])->address();
    }

private:
    QLabel* boldLine(const QString& text, const QString& name)
    {
        auto* label = plainLabel(text, _content);
        label->setObjectName(name);
        label->setContentsMargins(12, 10, 12, 10);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        return label;
    }

    static void markHighlight(QWidget* row, bool on)
    {
        row->setProperty("highlighted", on);
        // Qt does not apply property selectors again when a dynamic property changes; unpolish and
        // polish force it, otherwise the highlight would not show.
        row->style()->unpolish(row);
        row->style()->polish(row);
    }

    QVBoxLayout* _layout = nullptr;
    // What the current state shows; null until the first setState.
    QWidget* _content = nullptr;
    // Only the rows that can be chosen, in the order shown. They are owned by _content, not by
    // this list.
    QList<QWidget*> _rows;
    // Index into _rows, or -1 while nothing is highlighted.
    int _highlight = -1;
};

// Builds the heading, the entry field and the recipient box, then wires the lookup. The account
// key is passed as a function because the account can change while the form exists; it is asked
// again for each query and each opening of the address book.
RecipientsForm::RecipientsForm(AppContext app, std::function<QString()> accountKey, QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _accountKey(std::move(accountKey)), _model(new RecipientListModel(this))
{
    setObjectName(QStringLiteral("recipientsForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Heading row: "Empfänger", the grey count, the menu at the right.
    auto* heading = new QHBoxLayout;
    heading->setSpacing(0);
    auto* title = plainLabel(QStringLiteral("Empfänger"), this);
    title->setObjectName(QStringLiteral("recipientsTitle"));
    Theme::useTitleFont(title);
    heading->addWidget(title);
    _count = plainLabel(QString(), this);
    _count->setObjectName(QStringLiteral("recipientsCount"));
    Theme::useTitleFont(_count);
    _count->setStyleSheet(Theme::sheet(QStringLiteral("color: {disabledText};")));
    heading->addWidget(_count);
    heading->addStretch();
    _menuButton = new QToolButton(this);
    _menuButton->setObjectName(QStringLiteral("recipientsMenuButton"));
    _menuButton->setIcon(moreIcon(Theme::secondaryText()));
    _menuButton->setIconSize(QSize(22, 22));
    _menuButton->setAutoRaise(true);
    _menuButton->setPopupMode(QToolButton::InstantPopup);
    _menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    _menuButton->setToolTip(QStringLiteral("Menü anzeigen"));
    _menuButton->setAccessibleName(QStringLiteral("Menü anzeigen"));
    auto* menu = new QMenu(_menuButton);
    menu->setObjectName(QStringLiteral("recipientsMenu"));
    QAction* addressBook = menu->addAction(QStringLiteral("Adressbuch"));
    addressBook->setObjectName(QStringLiteral("openAddressBook"));
    connect(addressBook, &QAction::triggered, this, &RecipientsForm::openAddressBook);
    _clearAction = menu->addAction(QStringLiteral("Alle entfernen"));
    _clearAction->setObjectName(QStringLiteral("clearAll"));
    connect(_clearAction, &QAction::triggered, this, &RecipientsForm::clearAll);
    _importAction = menu->addAction(QStringLiteral("Import aus Zwischenablage"));
    _importAction->setObjectName(QStringLiteral("importClipboard"));
    connect(_importAction, &QAction::triggered, this, &RecipientsForm::importFromClipboard);
    _menuButton->setMenu(menu);
    heading->addWidget(_menuButton, 0, Qt::AlignVCenter);
    layout->addLayout(heading);

    // The entry field with its label and its validation text.
    _entry = new QLineEdit(this);
    _entry->setObjectName(QStringLiteral("recipientEntry"));
    _entry->installEventFilter(this);
    _entryField = new LabelledField(QStringLiteral("Empfängernummer suchen/hinzufügen"), _entry, this);
    _entryField->setSpacing(0);
    _entryField->errorLine()->setObjectName(QStringLiteral("recipientEntryError"));
    layout->addWidget(_entryField);
    layout->addSpacing(8);

    // The recipient box: the red hint while the list is empty, else the cards.
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("recipientBox"));
    box->setStyleSheet(Theme::boxSheet(box->objectName()));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    _boxPages = new QStackedWidget(box);
    auto* empty = plainLabel(QStringLiteral("Bitte fügen Sie mindestens einen Empfänger hinzu."), _boxPages);
    empty->setObjectName(QStringLiteral("recipientsEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::errorColor().name()));
    // The order of adding is relied on: _refresh shows page 0, this hint, for an empty list and
    // page 1, the cards, otherwise.
    _boxPages->addWidget(empty);
    _list = new QListView(_boxPages);
    _list->setObjectName(QStringLiteral("recipientList"));
    _list->setAccessibleName(QStringLiteral("Empfänger"));
    _list->setModel(_model);
    auto* delegate = new RecipientCardDelegate(_list);
    _list->setItemDelegate(delegate);
    // Lets the view take the height of one card for all of them, which keeps the layout of
    // thousands of rows cheap. It requires that the delegate's height does not vary.
    _list->setUniformItemSizes(true);
    _list->setFrameShape(QFrame::NoFrame);
    // Without a selection the view still has a current index, and that is what Delete and
    // Backspace act on.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setMouseTracking(true);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    _list->viewport()->setAutoFillBackground(false);
    _list->installEventFilter(this);
    connect(delegate, &RecipientCardDelegate::removeRequested, this, &RecipientsForm::_removeAt);
    _boxPages->addWidget(_list);
    boxLayout->addWidget(_boxPages);
    layout->addWidget(box, 1);

    _lookup = new RecipientLookup(
        [clients = _app.clients, accountKey = _accountKey](QString text) {
            // This function captures copies and not the form, so a query does not depend on the
            // form's members.
            return clients->withClient(accountKey(),
                                       [text](const Client& client) { return client.queryAddresses(text); });
        },
        [this] { return recipients(); }, std::make_unique<QtLookupTimer>(), this);
    // The own contacts, read once on a worker; until they are in, the type-ahead shows the service's only.
    _lookup->setOwnMatches([contacts = _ownContacts](const QString& text) {
        // The closure shares the list object with _readOwnContacts, which replaces its contents. A
        // later reading therefore shows up here without setting the function again.
        QList<Address> matches;
        for (const Contact& contact : std::as_const(*contacts))
            if (contact.matches(text))
                matches.append(contact.toAddress());
        return matches;
    });
    runDetached(_readOwnContacts());
    connect(_entry, &QLineEdit::textChanged, _lookup, &RecipientLookup::setText);
    connect(_lookup, &RecipientLookup::stateChanged, this, &RecipientsForm::_showLookupState);
    connect(_entry, &QLineEdit::returnPressed, this, &RecipientsForm::_submitEntry);
    // Sets the count, the menu entry and the page for the list, which is still empty; none of them
    // has been set before.
    _refresh();
}

RecipientsForm::~RecipientsForm()
{
    // The suggestion box stands in the window, not in the form.
    delete _suggestions;
}

const QList<FaxJobRecipient>& RecipientsForm::recipients() const
{
    return _model->recipients();
}

QString RecipientsForm::entryError() const
{
    return _entryField->error();
}

// May be null: the box is created by _showLookupState with a state that has something to show.
QWidget* RecipientsForm::suggestionBox() const
{
    return _suggestions;
}

// Does not check the number: callers have validated it and ruled out a duplicate, otherwise it
// would be listed twice.
void RecipientsForm::addRecipient(const FaxJobRecipient& recipient)
{
    _append({recipient});
    // Clearing the text also tells the lookup through textChanged, so suggestions for the old text
    // do not linger.
    _entry->clear();
    _setEntryError(QString());
}

// Replaces the whole list without applying the entry rules, and emits recipientsChanged once, even
// when the new list is empty.
void RecipientsForm::setRecipients(QList<FaxJobRecipient> recipients)
{
    _model->clear();
    _model->append(std::move(recipients));
    _refresh();
    _requestScrollToEnd();
    Q_EMIT recipientsChanged();
}

// Can change the list before it answers, so the recipients must be read after this call, not
// before. Blank text in the entry is ignored, and the result then depends only on whether anything
// is listed.
bool RecipientsForm::validateForSubmission()
{
    // A number typed but not yet confirmed with Return goes out with the job: it is taken as Return takes
    // it. A number listed already is not listed twice; text that is no number stops the submission.
    const QString text = _entry->text();
    if (!text.trimmed().isEmpty())
    {
        const std::optional<QString> error = RecipientRules::validateEntry(text, recipients());
        if (!error)
        {
            FaxJobRecipient recipient;
            recipient.faxNumber = RecipientRules::normalizedNumber(text);
            addRecipient(recipient);
        }
        else if (RecipientRules::matchesNumberRule(RecipientRules::normalizedNumber(text)))
        {
            // A valid number that is listed already: it goes out once.
            _entry->clear();
        }
        else
        {
            _setEntryError(*error);
            _entry->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    _setEntryError(QString());
    // For an empty list no entry error is set; the red hint in the recipient box already tells
    // what is needed.
    return !recipients().isEmpty();
}

void RecipientsForm::openAddressBook()
{
    runDetached(_openAddressBook());
}

void RecipientsForm::importFromClipboard()
{
    // One import at a time: _importPass points to the pass of the running coroutine, and a second
    // run would overwrite it.
    if (_importPass)
        return;
    runDetached(_importFromClipboard());
}

void RecipientsForm::clearAll()
{
    // One recipient goes like one removed by its own button; more are removed only when the user says so.
    if (recipients().size() > 1)
        runDetached(_confirmClearAll());
    else
        _clear();
}

void RecipientsForm::_clear()
{
    // Nothing to remove means no signal, so listeners are not told of a change that did not
    // happen.
    if (recipients().isEmpty())
        return;
    _model->clear();
    _refresh();
    Q_EMIT recipientsChanged();
}

QCoro::Task<void> RecipientsForm::_confirmClearAll()
{
    // The form can be destroyed while the question is open. The pointer lives in the coroutine and
    // turns null then, so it must be tested before any member is used.
    QPointer<RecipientsForm> self(this);
    const QString question = u"Alle " % QString::number(recipients().size()) % u" Empfänger entfernen?";
    // Enter on the open question keeps the list: the list may have been put together over a long time.
    const bool confirmed = co_await showConfirmationDialog(this, question, QStringLiteral("Abbrechen"),
                                                           QStringLiteral("Entfernen"), ConfirmationDefault::cancel);
    if (self && confirmed)
        _clear();
}

void RecipientsForm::_append(QList<FaxJobRecipient> recipients)
{
    if (recipients.isEmpty())
        return;
    if (_importPass)
    {
        // Must come before the list is moved into the model. A running import learns here which
        // numbers were added by other means; its own numbers do not pass through this loop, as it
        // resets _importPass first.
        for (const FaxJobRecipient& recipient : recipients)
            _importPass->noteListed(recipient.faxNumber);
    }
    _model->append(std::move(recipients));
    _refresh();
    _requestScrollToEnd();
    Q_EMIT recipientsChanged();
}

// Shared by the delete button and the keyboard. The refresh has to follow the removal, since
// removing the last card switches the box back to its hint.
void RecipientsForm::_removeAt(int row)
{
    _model->removeAt(row);
    _refresh();
    Q_EMIT recipientsChanged();
}

// Derives the count, the state of "Alle entfernen" and the visible page from the model. It has to
// be called after each change of the list, because nothing here listens to the model's own
// signals.
void RecipientsForm::_refresh()
{
    const int count = int(recipients().size());
    // The heading has no spacing, so the text brings its own leading space: 3 recipients give "
    // (3)".
    _count->setText(u" (" % QString::number(count) % u')');
    _clearAction->setEnabled(count > 0);
    _boxPages->setCurrentIndex(count > 0 ? 1 : 0);
}

// Return takes a highlighted suggestion first and leaves the typed text unread; only without a
// highlight is the text itself validated and added. On an error the text stays in the field, so
// that it can be corrected.
void RecipientsForm::_submitEntry()
{
    if (_suggestions && _suggestions->isVisible())
    {
        if (const std::optional<Address> highlighted = _suggestions->highlighted())
        {
            _choose(*highlighted);
            return;
        }
    }
    const QString text = _entry->text();
    if (const std::optional<QString> error = RecipientRules::validateEntry(text, recipients()))
    {
        _setEntryError(*error);
        _entry->setFocus(Qt::OtherFocusReason);
        return;
    }
    FaxJobRecipient recipient;
    recipient.faxNumber = RecipientRules::normalizedNumber(text);
    addRecipient(recipient);
}

// Runs when the form is built and after each visit to the address book. Without a path it ends
// early and leaves the contacts as they were; a failed reading replaces them with an empty list
// and is only logged.
QCoro::Task<void> RecipientsForm::_readOwnContacts()
{
    const QString path = ContactStore::pathOf(_app.config);
    if (path.isEmpty())
        co_return;
    // Holding the shared list here lets the result be written even if the form is gone by then;
    // nothing after the wait uses a member of the form.
    const std::shared_ptr<QList<Contact>> into = _ownContacts;
    // The worker gets only a copy of the path and opens the store itself, so it shares no object
    // with the form.
    QFuture<QList<Contact>> reading = QtConcurrent::run([path]() -> QList<Contact> {
        try
        {
            return ContactStore(path).all();
        }
        catch (const SqliteStoreException& failure)
        {
            Log::w(u"own contacts not read for the type-ahead: " % failure.message());
            return {};
        }
    });
    *into = co_await reading;
}

void RecipientsForm::_setEntryError(const QString& text)
{
    _entryField->setError(text);
}

// A number that is missing or listed already is passed over without a message, and the entry keeps
// its text. Otherwise the number is taken as the address has it, without the normalizing that
// typed numbers get.
void RecipientsForm::_choose(const Address& address)
{
    if (RecipientRules::lacksFaxNumber(address.faxNumber) || RecipientRules::isListed(recipients(), address.faxNumber))
        return;
    FaxJobRecipient recipient;
    recipient.faxNumber = address.faxNumber;
    recipient.name = address.getDisplayName();
    addRecipient(recipient);
}

void RecipientsForm::_showLookupState(const RecipientLookup::State& state)
{
    if (state.kind == RecipientLookup::State::Kind::hidden)
    {
        if (_suggestions)
            _suggestions->hide();
        return;
    }
    // The box is a child of the window, so it is created only when needed, and again if the form
    // has moved to another window since; the old box would lie over the wrong one.
    if (!_suggestions || _suggestions->parentWidget() != window())
    {
        delete _suggestions;
        _suggestions = new RecipientSuggestionBox(window());
        _suggestions->onChosen = [this](const Address& address) { _choose(address); };
    }
    // The content is updated even when the box may not be shown now. When the entry gets the focus
    // again, _placeSuggestions shows this latest state.
    _suggestions->setState(state);
    if (_entry->hasFocus() && isVisible())
        _placeSuggestions();
}

void RecipientsForm::_placeSuggestions()
{
    if (!_suggestions || _lookup->state().kind == RecipientLookup::State::Kind::hidden)
        return;
    QWidget* host = _suggestions->parentWidget();
    // Under the field, and under its validation text while that is shown.
    QLabel* error = _entryField->errorLine();
    QWidget* above = error->isVisible() ? static_cast<QWidget*>(error) : _entry;
    // The point is relative to the entry, hence the subtraction. With the entry at y 20 and 30
    // pixels high, bottom() is 49 and the offset 49 - 20 + 3 = 32, two pixels below its edge. This
    // holds as long as entry and error line share one parent.
    const QPoint below = _entry->mapTo(host, QPoint(0, above->geometry().bottom() - _entry->geometry().top() + 3));
    const int width = qMax(_entry->width(), 280);
    const int room = host->height() - below.y() - 8;
    // Capped at 320 and at the room left in the window, but at least 40: a wanted height of 502
    // gives 250 with 250 pixels of room, 320 with 900, and 40 with 10, where the box runs past the
    // window's edge.
    const int height = qMax(40, std::min({_suggestions->wantedHeight(), 320, room}));
    _suggestions->setGeometry(below.x(), below.y(), width, height);
    _suggestions->raise();
    _suggestions->show();
}

bool RecipientsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _entry)
    {
        switch (event->type())
        {
        case QEvent::FocusIn:
            _placeSuggestions();
            break;
        case QEvent::FocusOut:
            // The box and its rows refuse the focus, so a click on an address does not end here;
            // otherwise the box would be hidden before the release could choose it.
            if (_suggestions)
                _suggestions->hide();
            break;
        case QEvent::Resize:
        case QEvent::Move:
            if (_suggestions && _suggestions->isVisible())
                _placeSuggestions();
            break;
        case QEvent::KeyPress:
        {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape && _suggestions && _suggestions->isVisible())
            {
                _suggestions->hide();
                // The key is used up by closing the box. With the box hidden, Escape takes its
                // usual way.
                return true;
            }
            if ((key == Qt::Key_Down || key == Qt::Key_Up) && _suggestions && _suggestions->isVisible())
                return _suggestions->moveHighlight(key == Qt::Key_Down ? 1 : -1);
            break;
        }
        default:
            break;
        }
    }
    else if (watched == _list && event->type() == QEvent::KeyPress)
    {
        // Delete or Backspace on the current card removes it, like its delete button.
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The current index can be invalid, for instance before any card was clicked or reached by
        // keyboard; the key is then passed on.
        const QModelIndex current = _list->currentIndex();
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && current.isValid())
        {
            _removeAt(current.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RecipientsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Makes up for a scroll that was requested while the form was hidden.
    if (_scrollPending)
        _requestScrollToEnd();
    if (_pendingImportMessage)
    {
        // The result of an import that ended while the form was hidden, once the form is on screen again.
        QTimer::singleShot(0, this, [this] {
            // Checked again because the form may have been hidden before this turn; the message
            // then waits for the next showing. The exchange empties the member before the dialog
            // opens, so two show events do not give two dialogs.
            if (_pendingImportMessage && isVisible())
                runDetached(_showImportMessage(*std::exchange(_pendingImportMessage, std::nullopt)));
        });
    }
}

void RecipientsForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hiding the form does not hide the box, which is a child of the window.
    if (_suggestions)
        _suggestions->hide();
}

void RecipientsForm::_requestScrollToEnd()
{
    // Two flags work together: _scrollPending says that a scroll is owed, _scrollScheduled that a
    // timer is already queued. While the form is hidden only the first is set, and showEvent picks
    // it up. Ten adds in one turn queue one timer.
    _scrollPending = true;
    if (!isVisible() || _scrollScheduled)
        return;
    // Once the cards are laid out; many adds in one turn scroll once.
    _scrollScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Reset first, so that a request made from now on can queue a timer again.
        _scrollScheduled = false;
        if (_scrollPending && isVisible())
            _scrollToEnd();
    });
}

void RecipientsForm::_scrollToEnd()
{
    _scrollPending = false;
    if (recipients().isEmpty())
        return;
    // Lays the cards out now; without it the scroll bar's maximum could still be that of the list
    // before the last additions, and the animation would stop short.
    _list->doItemsLayout();
    QScrollBar* bar = _list->verticalScrollBar();
    // The animation is kept and reused. A running one is stopped before it gets new values and
    // then starts from where the bar stands, so the list does not jump.
    if (_scrollAnimation)
        _scrollAnimation->stop();
    else
    {
        _scrollAnimation = new QPropertyAnimation(bar, "value", this);
        _scrollAnimation->setObjectName(QStringLiteral("scrollToEnd"));
        _scrollAnimation->setDuration(scrollDurationMs);
        _scrollAnimation->setEasingCurve(QEasingCurve::Linear);
    }
    _scrollAnimation->setStartValue(bar->value());
    _scrollAnimation->setEndValue(bar->maximum());
    _scrollAnimation->start();
}

// Adds what was picked in the dialog. No value means there is nothing to take, but own contacts
// may have changed in the dialog all the same, so they are read again before that is tested.
QCoro::Task<void> RecipientsForm::_openAddressBook()
{
    QPointer<RecipientsForm> self(this);
    const std::optional<QList<Address>> picked =
        co_await AddressBookDialog::showAsync(this, _app, _accountKey(), recipients());
    if (!self)
        co_return;
    // The book may have added, changed or removed own contacts: the type-ahead reads them anew.
    runDetached(_readOwnContacts());
    if (!picked)
        co_return;
    // Read after the dialog has closed, so that recipients added meanwhile count too. The set
    // spares a pass through the whole list for each address picked.
    QSet<QString> listed;
    for (const FaxJobRecipient& recipient : recipients())
        listed.insert(RecipientRules::comparableNumber(recipient.faxNumber));
    QList<FaxJobRecipient> taken;
    for (const Address& address : *picked)
    {
        QString comparable = RecipientRules::comparableNumber(address.faxNumber);
        if (RecipientRules::lacksFaxNumber(address.faxNumber) || listed.contains(comparable))
            continue;
        // Also catches duplicates within the selection: of two picked addresses with the same
        // comparable number, the first is taken and the second skipped.
        listed.insert(std::move(comparable));
        FaxJobRecipient recipient;
        recipient.faxNumber = address.faxNumber;
        recipient.name = address.getDisplayName();
        taken.append(recipient);
    }
    _append(std::move(taken));
    // Asked for here as well because _append does nothing with an empty list: the view goes to the
    // end even when all the picked numbers were listed already.
    _requestScrollToEnd();
}

// Works through the clipboard text in portions and gives control back to the event loop between
// them. The pass belongs to this coroutine; the form only borrows a pointer to it, so the pass is
// freed along with the coroutine when the form goes away.
QCoro::Task<void> RecipientsForm::_importFromClipboard()
{
    QPointer<RecipientsForm> self(this);
    const ClipboardImport import([] { return QGuiApplication::clipboard()->text(); });
    auto pass = std::make_unique<ClipboardImport::Pass>(import.start(recipients()));
    _importPass = pass.get();
    _importAction->setEnabled(false);
    // The numbers found are appended in one piece at the end; numbers that reach the list meanwhile are
    // noted by the pass, so none is appended twice.
    QList<FaxJobRecipient> found;
    // A step handles a limited number of lines, adds what it finds to found and returns true once
    // the pass is finished.
    while (!pass->step(importLinesPerTurn, found))
    {
        // The next lines in a later turn, so that the window keeps answering.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self)
            co_return;
    }
    // Reset before the append: _append would otherwise report the import's own numbers to the pass
    // as if they had come from elsewhere. It also allows the next import.
    _importPass = nullptr;
    _importAction->setEnabled(true);
    _append(std::move(found));
    const ClipboardImport::Result result = pass->result();
    // The pass decides this separately, as an import that found nothing new makes _append return
    // without scrolling.
    if (result.scrollToEnd)
        _requestScrollToEnd();
    // Shown now while the form is on screen; else (the user went to the other tab meanwhile) when it is
    // shown again.
    if (isVisible())
        co_await _showImportMessage(result.message);
    else
        _pendingImportMessage = result.message;
}

// The message is taken by value because a coroutine keeps its parameters while it waits, whereas a
// reference could outlive the caller's string.
QCoro::Task<void> RecipientsForm::_showImportMessage(QString message)
{
    co_await showMessageDialog(this, std::move(message));
}
