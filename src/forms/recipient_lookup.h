#pragma once

#include "vezOre/models/address.h"
#include "vezOre/models/fax_job_recipient.h"
#include "vezOre/models/vezore_list_result.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class QTimer;

// The single-shot wait before a lookup. The lookup owns it and sets `onTimeout`; start() while it runs
// begins the wait anew.
class LookupTimer
{
public:
    virtual ~LookupTimer() = default;
    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;

    std::function<void()> onTimeout;
};

// The wait on the user-interface thread's event loop.
class QtLookupTimer : public LookupTimer
{
public:
    QtLookupTimer();
    ~QtLookupTimer() override;
    void start(std::chrono::milliseconds interval) override;
    void stop() override;

private:
    std::unique_ptr<QTimer> _timer;
};

// What the suggestion box under the recipient entry shows while the user types.
//   - Fewer than 3 characters: no box, no request.
//   - From 3 characters, a lookup starts 300 ms after the last change of the text; every change begins
//     the wait anew.
//   - At most one lookup runs at a time. A lookup that falls due while another runs is held back and
//     made when the running one has finished, with the text current then; so the box always ends on the
//     answer for the latest text.
//   - While a lookup runs, the previous answer stays; before the first answer a progress state shows.
//     Falling below 3 characters hides the box and forgets the previous answer.
//   - An answer keeps, in their order, the addresses whose number is not listed yet (numbers compared in
//     their comparable form) and those without a number, which the box shows but does not let choose.
//     When some address can be chosen the box shows the hint row followed by them, else the text for an
//     empty list. A failure shows the account failure text for a refused key, else the communication
//     text with the failure's text.
class RecipientLookup : public QObject
{
    Q_OBJECT

public:
    using Search = std::function<QCoro::Task<VezOreListResult<Address>>(QString text)>;
    using ListedRecipients = std::function<QList<FaxJobRecipient>()>;
    // The user's own contacts that match a text, as addresses; asked on this thread, without a request.
    using OwnMatches = std::function<QList<Address>(const QString& text)>;

    static constexpr qsizetype minimumLength = 3;
    static constexpr std::chrono::milliseconds delay{300};

    struct State
    {
        enum class Kind
        {
            hidden,
            progress,
            suggestions,
            empty,
            failure,
        };

        Kind kind = Kind::hidden;
        // For `suggestions`: the hint suggestion first, then the addresses to choose from.
        QList<Address> suggestions;
        // For `failure`: the red line, and the grey line under it ("(" failure text ")") or empty.
        QString failureText;
        QString failureDetails;
    };

    static QString hintText();
    static QString emptyText();
    static QString communicationFailureText();
    // The first entry of every non-empty suggestion list: id -1, no name, no number.
    static Address hintSuggestion();
    static bool isHint(const Address& suggestion) { return suggestion.id == -1; }
    // The display of a failed lookup (the red line and the grey one).
    static State failureState(const std::exception_ptr& failure);

    // `search` runs one lookup for a text (whatever it calls must outlive its running request; the
    // lookup itself may go first, a late answer is then dropped); `listed` gives the recipient list when
    // an answer arrives.
    RecipientLookup(Search search, ListedRecipients listed, std::unique_ptr<LookupTimer> timer,
                    QObject* parent = nullptr);
    ~RecipientLookup() override;

    // Own contacts come first: from 3 characters they show at once, without waiting for the service, and
    // the service's answer follows them (a number among them is not shown twice).
    void setOwnMatches(OwnMatches own) { _own = std::move(own); }

    // Called on every change of the entry's text.
    void setText(const QString& text);
    const State& state() const { return _state; }
    bool isRunning() const { return _running; }

Q_SIGNALS:
    void stateChanged(const RecipientLookup::State& state);

private:
    void _fallDue();
    void _start();
    QCoro::Task<void> _run(QString text);
    void _finish(State answer);
    void _setState(State state);
    // The numbers the job lists already, in comparable form.
    QSet<QString> _listedNumbers() const;
    // The own contacts for the text that can be chosen (not listed yet).
    QList<Address> _ownFor(const QString& text, const QSet<QString>& listed) const;

    Search _search;
    ListedRecipients _listed;
    OwnMatches _own;
    std::unique_ptr<LookupTimer> _timer;
    QString _text;
    State _state;
    bool _running = false;
    bool _heldBack = false;
};
