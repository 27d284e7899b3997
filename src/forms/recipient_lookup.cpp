/*
 * Suggests recipients while a number or name is typed. setText() shows matching own contacts at
 * once and starts a delay; when that runs out, a search is sent, and its answer is merged with the
 * own contacts and published through stateChanged(). At most one search runs at a time: a delay
 * that runs out meanwhile is only noted, and _finish() then starts one search for the latest text.
 */
#include "forms/recipient_lookup.h"

#include "rules/account_failure_text.h"
#include "rules/recipient_rules.h"
#include "utils/async_task.h"
#include "utils/exception.h"
#include "vezOre/vezore_exception.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

QtLookupTimer::QtLookupTimer() : _timer(std::make_unique<QTimer>())
{
    _timer->setSingleShot(true);
    QObject::connect(_timer.get(), &QTimer::timeout, [this] {
        if (onTimeout)
            onTimeout();
    });
}

QtLookupTimer::~QtLookupTimer() = default;

void QtLookupTimer::start(std::chrono::milliseconds interval)
{
    _timer->start(interval);
}

void QtLookupTimer::stop()
{
    _timer->stop();
}

QString RecipientLookup::hintText()
{
    return QStringLiteral("Eingabe mit Return-/Enter-Taste übernehmen oder den Empfänger\naus der Liste auswählen.");
}

QString RecipientLookup::emptyText()
{
    return QStringLiteral("Eingabe mit Return-/Enter-Taste übernehmen.");
}

QString RecipientLookup::communicationFailureText()
{
    return QStringLiteral(
        "Fehler bei der Kommunikation mit der Brevimo-API.\nBitte prüfen Sie Ihre Internetverbindung.");
}

Address RecipientLookup::hintSuggestion()
{
    Address hint;
    // The id -1 marks the hint row, which stands first in a list of suggestions and is no contact.
    hint.id = -1;
    return hint;
}

// Rethrows the stored exception to sort it by type: a refused login gets the text for its code (0
// when it has none), everything else the communication text with the error's own text in brackets.
RecipientLookup::State RecipientLookup::failureState(const std::exception_ptr& failure)
{
    State state;
    state.kind = State::Kind::failure;
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const VezOreAuthException& refused)
    {
        state.failureText = accountFailureText(refused.code().value_or(0));
    }
    catch (...)
    {
        state.failureText = communicationFailureText();
        state.failureDetails = u'(' % errorText(failure) % u')';
    }
    return state;
}

RecipientLookup::RecipientLookup(Search search, ListedRecipients listed, std::unique_ptr<LookupTimer> timer,
                                 QObject* parent)
    : QObject(parent), _search(std::move(search)), _listed(std::move(listed)), _timer(std::move(timer))
{
    _timer->onTimeout = [this] { _fallDue(); };
}

RecipientLookup::~RecipientLookup()
{
    // The callback captures this object, so it is cut off before the members are destroyed.
    _timer->onTimeout = nullptr;
}

void RecipientLookup::setText(const QString& text)
{
    _text = text;
    if (_text.size() < minimumLength)
    {
        // Text that is too short cancels both the waiting delay and a noted search. A search
        // already running goes on, and _finish() discards its answer if the text is still too
        // short by then.
        _timer->stop();
        _heldBack = false;
        if (_state.kind != State::Kind::hidden)
            _setState(State());
        return;
    }
    if (_own)
    {
        // The own matches at once; the service's answer for the text joins them later.
        const QList<Address> own = _ownFor(_text, _listedNumbers());
        if (!own.isEmpty())
        {
            State shown;
            shown.kind = State::Kind::suggestions;
            shown.suggestions = own;
            shown.suggestions.prepend(hintSuggestion());
            _setState(std::move(shown));
        }
    }
    // Each change starts the delay anew, so that quick typing leads to one search after the last
    // key.
    _timer->start(delay);
}

QSet<QString> RecipientLookup::_listedNumbers() const
{
    QSet<QString> listed;
    // Numbers are compared in their comparable form, so the same form has to be used for each
    // lookup in this set.
    if (_listed)
    {
        for (const FaxJobRecipient& recipient : _listed())
            listed.insert(RecipientRules::comparableNumber(recipient.faxNumber));
    }
    return listed;
}

QList<Address> RecipientLookup::_ownFor(const QString& text, const QSet<QString>& listed) const
{
    QList<Address> own;
    if (!_own)
        return own;
    for (const Address& address : _own(text))
    {
        if (!listed.contains(RecipientRules::comparableNumber(address.faxNumber)))
            own.append(address);
    }
    return own;
}

void RecipientLookup::_fallDue()
{
    // Only a flag is kept, not the text: several delays that run out during one search lead to a
    // single further search.
    if (_running)
        _heldBack = true;
    else
        _start();
}

void RecipientLookup::_start()
{
    _running = true;
    // Progress is shown only when the box is hidden; suggestions or a failure already on view stay
    // until the answer replaces them.
    if (_state.kind == State::Kind::hidden)
    {
        State progress;
        progress.kind = State::Kind::progress;
        _setState(std::move(progress));
    }
    runDetached(_run(_text));
}

QCoro::Task<void> RecipientLookup::_run(QString text)
{
    // The lookup may be destroyed while the search is awaited; the guard is checked before any
    // member is touched again.
    QPointer<RecipientLookup> self(this);
    // A search that fails before it has started fails like one that was sent.
    const Outcome<VezOreListResult<Address>> result = co_await captured(_search, text);
    if (!self)
        co_return;
    if (!result)
    {
        _finish(failureState(result.failure()));
        co_return;
    }
    // Read after the answer has come, so that recipients added during the search are left out as
    // well.
    QSet<QString> listed = _listedNumbers();
    State answer;
    // The own contacts first; a number among them is not offered again by the service's list.
    answer.suggestions = _ownFor(text, listed);
    bool choosable = !answer.suggestions.isEmpty();
    for (const Address& address : std::as_const(answer.suggestions))
        listed.insert(RecipientRules::comparableNumber(address.faxNumber));
    for (const Address& address : result->data)
    {
        // Contacts without a fax number are shown but do not count as choosable: an answer of
        // nothing but these ends up as the empty state.
        if (RecipientRules::lacksFaxNumber(address.faxNumber))
        {
            answer.suggestions.append(address);
            continue;
        }
        if (!listed.contains(RecipientRules::comparableNumber(address.faxNumber)))
        {
            answer.suggestions.append(address);
            choosable = true;
        }
    }
    if (!choosable)
    {
        answer.suggestions.clear();
        answer.kind = State::Kind::empty;
    }
    else
    {
        answer.kind = State::Kind::suggestions;
        answer.suggestions.prepend(hintSuggestion());
    }
    _finish(std::move(answer));
}

void RecipientLookup::_finish(State answer)
{
    _running = false;
    // Below 3 characters the box stays hidden, whatever the answer.
    if (_text.size() >= minimumLength)
        _setState(std::move(answer));
    // The new search takes the current text, which is long enough here because setText() clears
    // the flag for a shorter one.
    if (_heldBack)
    {
        _heldBack = false;
        _start();
    }
}

void RecipientLookup::_setState(State state)
{
    _state = std::move(state);
    Q_EMIT stateChanged(_state);
}
