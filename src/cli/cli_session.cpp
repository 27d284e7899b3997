/*
 * Hands a command the words of its call, its output and its fax account. The take methods remove
 * what they read from _arguments, so whatever expectNoMore() still finds there is an unknown or
 * surplus word. Options have to be taken before positional words, because an option's value looks
 * like a positional word itself. Plain text and JSON share one stream, and _json decides whether
 * print() and printColumns() or emitJson() writes to it. Bad input and a missing account leave as
 * a CliFailure that carries the exit code.
 */
#include "cli/cli_session.h"

#include "contacts/contact_store.h"
#include "providers/config.h"
#include "providers/result_code_provider.h"
#include "sending/job_sender.h"
#include "vezOre/client_factory.h"
#include "vezOre/job_body_stream.h"

#include <algorithm>

void throwUsageError(const QString& message)
{
    throw CliFailure(exitUsageError, message);
}

CliSession::CliSession(QStringList arguments, std::shared_ptr<Config> config, QTextStream& out, QTextStream& err,
                       QTextStream& in)
    : _arguments(std::move(arguments)), _config(std::move(config)), _factory(std::make_unique<VezOreClientFactory>()),
      _resultCodes(std::make_unique<ResultCodeProvider>()), _out(out), _err(err), _in(in)
{
}

// Defined here, where ResultCodeProvider is complete: the header only declares that class, and the
// unique_ptr needs the full type to delete it.
CliSession::~CliSession() = default;

QString CliSession::takeWord()
{
    return _arguments.isEmpty() ? QString() : _arguments.takeFirst();
}

std::optional<QString> CliSession::takeOption(const QString& name)
{
    const qsizetype at = _arguments.indexOf(name);
    if (at < 0)
        return std::nullopt;
    if (at + 1 >= _arguments.size())
        throwUsageError(name % u" braucht einen Wert.");
    const QString value = _arguments.at(at + 1);
    // Name and value leave the list together, so the next call finds the next occurrence;
    // takeRepeatedOption() relies on this and ends once the name is gone.
    _arguments.remove(at, 2);
    return value;
}

QStringList CliSession::takeRepeatedOption(const QString& name)
{
    QStringList values;
    while (const auto value = takeOption(name))
        values.append(*value);
    return values;
}

bool CliSession::takeFlag(const QString& name)
{
    return _arguments.removeAll(name) > 0;
}

int CliSession::takeNumber(const QString& name, int fallback, int minimum)
{
    const std::optional<QString> text = takeOption(name);
    if (!text)
        return fallback;
    bool ok = false;
    const int value = text->toInt(&ok);
    // toInt() clears ok for text such as "5x" and for numbers beyond the range of int, so both end
    // in the same usage error as a value below the minimum. The fallback is not checked against
    // the minimum.
    if (!ok || value < minimum)
        throwUsageError(name % u" braucht eine Zahl ab " % QString::number(minimum) % u'.');
    return value;
}

QString CliSession::takePositional(const QString& what)
{
    for (qsizetype i = 0; i < _arguments.size(); ++i)
    {
        // If "--retries 3 77" still holds its option, this passes over "--retries" and returns
        // "3", not "77".
        if (!_arguments.at(i).startsWith(u"--") || _arguments.at(i) == u"-")
            return _arguments.takeAt(i);
    }
    throwUsageError(u"Bitte geben Sie " % what % u" an.");
}

QStringList CliSession::takePositionals()
{
    QStringList words;
    for (qsizetype i = 0; i < _arguments.size();)
    {
        if (!_arguments.at(i).startsWith(u"--") || _arguments.at(i) == u"-")
            words.append(_arguments.takeAt(i));
        else
            ++i;
    }
    return words;
}

QString CliSession::takeJobId()
{
    _jobId = takePositional(QStringLiteral("die Auftragsnummer"));
    return *_jobId;
}

QString CliSession::jobNotFound(const QString& id)
{
    return u"Der Auftrag " % shown(id) % u" wurde nicht gefunden.";
}

void CliSession::expectNoMore()
{
    if (!_arguments.isEmpty())
        throwUsageError(u"Unerwartete Angabe: " % _arguments.join(u' '));
}

bool CliSession::helpRequested(const QString& usage)
{
    // The word stays in the list, so the caller has to return on true; expectNoMore() would reject
    // it.
    if (!_arguments.contains(QStringLiteral("--help")))
        return false;
    _out << usage << Qt::endl;
    return true;
}

namespace {
bool isControl(char16_t ch)
{
    return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F);
}

QString escaped(const QString& text, bool keepLineBreaks)
{
    const auto needsEscape = [keepLineBreaks](QChar ch) {
        return isControl(ch.unicode()) && !(keepLineBreaks && ch == u'\n');
    };
    if (std::none_of(text.begin(), text.end(), needsEscape))
        return text;
    static constexpr char hex[] = "0123456789abcdef";
    QString result;
    result.reserve(text.size() + 16);
    for (const QChar ch : text)
    {
        // Every escaped character lies at or below 0x9F, so two hex digits suffice: 0x1B becomes
        // "\x1b", from its high half 1 and its low half 11.
        if (needsEscape(ch))
            result += u"\\x" % QLatin1Char(hex[ch.unicode() >> 4]) % QLatin1Char(hex[ch.unicode() & 0xF]);
        else
            result += ch;
    }
    return result;
}
} // namespace

QString CliSession::shown(const QString& text)
{
    return escaped(text, false);
}

QString CliSession::shownLines(const QString& text)
{
    return escaped(text, true);
}

void CliSession::print(const QString& line)
{
    if (!_json)
        _out << shown(line) << Qt::endl;
}

void CliSession::printColumns(const QStringList& columns)
{
    if (_json)
        return;
    QStringList shownColumns;
    shownColumns.reserve(columns.size());
    // Escaped before joining: a tab inside a column turns into "\x09", which leaves the separators
    // as the only real tabs.
    for (const QString& column : columns)
        shownColumns.append(shown(column));
    _out << shownColumns.join(u'\t') << Qt::endl;
}

void CliSession::emitJson(Json document)
{
    if (_json)
        _out << QString::fromStdString(document.dump(2)) << Qt::endl;
}

ApiAccountPtr CliSession::account() const
{
    const QList<ApiAccountPtr>& accounts = _config->apiAccounts();
    if (accounts.isEmpty())
        throw CliFailure(exitUsageError,
                         QStringLiteral("Es ist noch kein Konto eingerichtet (brevimo-cli accounts add)."));
    ApiAccountPtr chosen = accounts.first();
    if (_accountName)
    {
        const auto found = std::find_if(accounts.begin(), accounts.end(),
                                        [&](const ApiAccountPtr& account) { return account->name() == *_accountName; });
        if (found == accounts.end())
            throw CliFailure(exitUsageError, u"Kein Konto mit dem Namen \"" % *_accountName % u"\".");
        chosen = *found;
    }
    return chosen;
}

Client CliSession::client() const
{
    return accountClient().client;
}

AccountClient CliSession::accountClient() const
{
    ApiAccountPtr chosen = account();
    try
    {
        return _factory->forAccount(std::move(chosen));
    }
    catch (const Exception& unusable)
    {
        throw CliFailure(exitUsageError, unusable.message());
    }
}

QString CliSession::journalPath() const
{
    return SendJournal::pathOf(_config.get());
}

QString CliSession::contactsPath() const
{
    return ContactStore::pathOf(_config.get());
}

QCoro::Task<SubmittedJob> CliSession::send(JobSubmission submission, AccountClient client)
{
    JobSender sender(journalPath());
    SendOutcome sent;
    try
    {
        QCoro::Task<SendOutcome> sending = sender.send(std::move(submission), std::move(client));
        sent = co_await std::move(sending);
    }
    catch (const DocumentFileException& failure)
    {
        // Only an unreadable document becomes a usage error here; other exceptions of the sender
        // reach the caller unchanged.
        throwUsageError(failure.message());
    }
    print(sent.entry.job.jobId);
    // The job has already been submitted at this point, so a journal failure is only reported and
    // the job is still returned. The message goes to _err and therefore appears with --json too.
    if (sent.journalFailure)
        _err << QString(journalFailedMessage % u" (" % shown(*sent.journalFailure) % u')') << Qt::endl;
    co_return sent.entry.job;
}
