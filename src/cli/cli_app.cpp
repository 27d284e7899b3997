#include "cli/cli_app.h"

#include "providers/config.h"
#include "providers/input_file_provider.h"
#include "providers/result_code_provider.h"
#include "rules/account_failure_text.h"
#include "rules/api_key_rules.h"
#include "rules/job_status_label.h"
#include "rules/recipient_rules.h"
#include "rules/update_verdict.h"
#include "utils/build_settings.h"
#include "utils/fax_api_client_factory.h"
#include "utils/key_mask.h"
#include "vezOre/client.h"
#include "vezOre/vezore_exception.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using Json = nlohmann::ordered_json;
using VezOreJson::fromText;
using VezOreJson::utf8;

namespace {
constexpr auto generalUsage =
    "Aufruf: brevimo-cli [--json] [--account NAME] BEFEHL …\n"
    "\n"
    "Befehle:\n"
    "  accounts                      Konten auflisten (Standardkonto mit *)\n"
    "  accounts add SCHLÜSSEL|-      Konto mit dem Autorisierungs-Schlüssel hinzufügen (- liest ihn von der "
    "Standardeingabe)\n"
    "  accounts remove NAME          Konto entfernen\n"
    "  check-version                 Version beim Faxdienst prüfen\n"
    "  jobs [--search TEXT] [--all] [--offset N]\n"
    "  recipients AUFTRAG [--all]\n"
    "  hold|resume|cancel AUFTRAG\n"
    "  preview AUFTRAG -o DATEI\n"
    "  addresses [--query TEXT]\n"
    "  send DATEI.pdf --to NUMMER … [--to-file DATEI|-] [--title TEXT] [--at \"dd.MM.yyyy HH:mm\"]\n"
    "       [--wait [--timeout S] [--poll-interval S]]\n"
    "\n"
    "Rückgabewerte: 0 Erfolg, 1 Fehler des Faxdienstes oder der Verbindung, 2 Aufruf- oder Eingabefehler,\n"
    "3 Konto vom Faxdienst abgelehnt, 4 Empfänger fehlgeschlagen oder Wartezeit überschritten.\n";

const QString dateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm");
const QString communicationFailure = QStringLiteral("Fehler bei der Kommunikation mit der Brevimo-API.");

[[noreturn]] void usage(const QString& message)
{
    throw CliApp::Failure(CliApp::usageError, message);
}

[[noreturn]] void unreadableFile(const QString& path, const QString& reason)
{
    usage(u"Die Datei " % path % u" kann nicht gelesen werden: " % reason);
}

Json optionalInteger(const std::optional<qint64>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json jobJson(const FaxJob& job)
{
    Json json = Json::object();
    json["options"] = job.options.toJson();
    json["id"] = utf8(job.id);
    if (job.status)
        json["status"] = utf8(wireText(*job.status));
    if (job.statistics)
    {
        const FaxJobStatistics& s = *job.statistics;
        json["statistics"] = Json{{"pages", optionalInteger(s.pages)},
                                  {"surcharge", optionalInteger(s.surcharge)},
                                  {"recipientCount", optionalInteger(s.recipientCount)},
                                  {"recipientCountSuccessful", optionalInteger(s.recipientCountSuccessful)},
                                  {"recipientCountError", optionalInteger(s.recipientCountError)}};
    }
    json["info"] = Json{{"templateIsAvailable", job.info.templateIsAvailable},
                        {"previewIsAvailable", job.info.previewIsAvailable}};
    json["errorCode"] = optionalInteger(job.errorCode);
    return json;
}

Json recipientJson(const FaxJobRecipient& recipient)
{
    Json json = Json::object();
    json["faxNumber"] = utf8(recipient.faxNumber);
    json["name"] = fromText(recipient.name);
    json["recipientReference"] = fromText(recipient.recipientReference);
    json["faxNumberNorm"] = fromText(recipient.faxNumberNorm);
    json["resultText"] = fromText(recipient.resultText);
    json["resultCode"] = optionalInteger(recipient.resultCode);
    json["senderTime"] = recipient.senderTime ? Json(utf8(recipient.senderTime->toIsoString())) : Json(nullptr);
    return json;
}

Json addressJson(const Address& address)
{
    Json json = Json::object();
    json["id"] = address.id;
    json["name"] = utf8(address.name);
    json["faxNumber"] = utf8(address.faxNumber);
    json["firstName"] = fromText(address.firstName);
    json["company"] = fromText(address.company);
    json["email"] = fromText(address.email);
    json["faxNumberNorm"] = fromText(address.faxNumberNorm);
    json["telephone"] = fromText(address.telephone);
    json["telephoneNorm"] = fromText(address.telephoneNorm);
    json["street"] = fromText(address.street);
    json["city"] = fromText(address.city);
    json["zip"] = fromText(address.zip);
    json["countryCode"] = optionalInteger(address.countryCode);
    return json;
}

QString localTime(const IsoDateTime& time)
{
    return time.toLocalTime().toString(dateTimeFormat);
}

FaxJob jobWithId(const QString& id)
{
    FaxJob job;
    job.id = id;
    return job;
}

bool isFinalResult(const FaxJobRecipient& recipient)
{
    return recipient.resultText.has_value();
}

// One page from `offset` on, or with `all` every page up to the service's total.
template <typename T, typename FetchPage>
QCoro::Task<VezOreListResult<T>> fetchPages(FetchPage fetchPage, int offset, bool all)
{
    VezOreListResult<T> result;
    do
    {
        const VezOreListResult<T> page = co_await fetchPage(offset);
        result.total = page.total;
        result.data.append(page.data);
        offset += static_cast<int>(page.data.size());
        if (page.data.isEmpty())
            break;
    } while (all && offset < result.total);
    co_return result;
}
} // namespace

CliApp::CliApp(QStringList arguments, std::shared_ptr<Config> config, QTextStream& out, QTextStream& err,
               QTextStream& in)
    : _arguments(std::move(arguments)), _config(std::move(config)), _factory(std::make_unique<VezOreClientFactory>()),
      _resultCodes(std::make_unique<ResultCodeProvider>()), _out(out), _err(err), _in(in)
{
}

CliApp::~CliApp() = default;

QCoro::Task<int> CliApp::run()
{
    try
    {
        co_await _factory->init();
        co_await _dispatch();
        co_return success;
    }
    catch (const Failure& failure)
    {
        _err << failure.message() << Qt::endl;
        co_return failure.exitCode();
    }
    catch (const VezOreAuthException& refused)
    {
        _err << accountFailureText(refused.code().value_or(0)) << Qt::endl;
        co_return accountRefused;
    }
    catch (const VezOreException& failure)
    {
        _err << communicationFailure << u" (" << failure.toString() << u')' << Qt::endl;
        co_return serviceFailure;
    }
    catch (const ConnectionException& failure)
    {
        _err << communicationFailure << u"\nBitte prüfen Sie Ihre Internetverbindung. (" << failure.toString() << u')'
             << Qt::endl;
        co_return serviceFailure;
    }
    catch (const std::exception& failure)
    {
        _err << u"Fehler: " << errorText(failure) << Qt::endl;
        co_return serviceFailure;
    }
}

QCoro::Task<void> CliApp::_dispatch()
{
    while (!_arguments.isEmpty() && _arguments.first().startsWith(u"--"))
    {
        const QString option = _arguments.takeFirst();
        if (option == u"--json")
            _json = true;
        else if (option == u"--account")
        {
            if (_arguments.isEmpty())
                usage(QStringLiteral("--account braucht einen Kontonamen."));
            _accountName = _arguments.takeFirst();
        }
        else if (option == u"--help")
        {
            _out << QString::fromUtf8(generalUsage);
            co_return;
        }
        else
            usage(u"Unbekannte Option " % option % u"\n\n" % QString::fromUtf8(generalUsage));
    }
    _command = _takeCommandWord();
    if (_command.isEmpty())
        usage(QString::fromUtf8(generalUsage));

    co_await _config->load();
    if (_command == u"accounts")
        co_await _accounts();
    else if (_command == u"check-version")
        co_await _checkVersion();
    else if (_command == u"jobs")
        co_await _jobs();
    else if (_command == u"recipients")
        co_await _recipients();
    else if (_command == u"hold" || _command == u"resume" || _command == u"cancel")
        co_await _setState();
    else if (_command == u"preview")
        co_await _preview();
    else if (_command == u"addresses")
        co_await _addresses();
    else if (_command == u"send")
        co_await _send();
    else
        usage(u"Unbekannter Befehl " % _command % u"\n\n" % QString::fromUtf8(generalUsage));
}

QCoro::Task<void> CliApp::_accounts()
{
    const QString action =
        _arguments.isEmpty() || _arguments.first().startsWith(u"--") ? QString() : _takeCommandWord();
    if (action.isEmpty())
    {
        if (_helpRequested(QStringLiteral("Aufruf: brevimo-cli accounts [add SCHLÜSSEL|- | remove NAME]")))
            co_return;
        _expectNoMore();
        Json list = Json::array();
        bool first = true;
        for (const ApiAccountPtr& account : _config->apiAccounts())
        {
            const QString key =
                account->keyError() ? QStringLiteral("(Schlüssel nicht lesbar)") : maskApiKey(account->apiKey());
            list.push_back(Json{{"name", utf8(account->name())}, {"apiKey", utf8(key)}, {"default", first}});
            _print((first ? u"* " : u"  ") % account->name() % u'\t' % key);
            first = false;
        }
        if (_config->apiAccounts().isEmpty())
            _print(QStringLiteral("Keine Konten eingerichtet."));
        _emitJson(std::move(list));
        co_return;
    }
    if (action == u"add")
    {
        if (_helpRequested(QStringLiteral("Aufruf: brevimo-cli accounts add SCHLÜSSEL|-\n"
                                          "  - liest den Schlüssel aus der ersten Zeile der Standardeingabe, damit er "
                                          "nicht in der Prozessliste steht.")))
            co_return;
        QString key = _takePositional(QStringLiteral("den Autorisierungs-Schlüssel"));
        _expectNoMore();
        if (key == u"-")
            key = _in.readLine().trimmed();
        if (const auto error = validateApiKeyEntry(*_config, key))
            usage(*error);
        const std::optional<QString> name = co_await _factory->get(key).getValidation();
        if (!name)
            throw Failure(accountRefused, QStringLiteral("Ungültiger Schlüssel"));
        if (_config->hasApiAccount(std::nullopt, {.ignore = nullptr, .name = *name}))
            usage(u"Ein Konto mit dem Namen \"" % *name % u"\" existiert bereits.");
        co_await _config->addApiAccount(ApiAccount::create(*name, key));
        _print(u"Konto \"" % *name % u"\" hinzugefügt.");
        _emitJson(Json{{"name", utf8(*name)}, {"apiKey", utf8(maskApiKey(key))}});
        co_return;
    }
    if (action == u"remove")
    {
        if (_helpRequested(QStringLiteral("Aufruf: brevimo-cli accounts remove NAME")))
            co_return;
        const QString name = _takePositional(QStringLiteral("den Kontonamen"));
        _expectNoMore();
        for (const ApiAccountPtr& account : _config->apiAccounts())
        {
            if (account->name() == name)
            {
                co_await _config->removeApiAccount(account);
                _print(u"Konto \"" % name % u"\" entfernt.");
                _emitJson(Json{{"removed", utf8(name)}});
                co_return;
            }
        }
        usage(u"Kein Konto mit dem Namen \"" % name % u"\".");
    }
    usage(u"Unbekannte Aktion accounts " % action);
}

QCoro::Task<void> CliApp::_checkVersion()
{
    if (_helpRequested(QStringLiteral("Aufruf: brevimo-cli check-version")))
        co_return;
    _expectNoMore();
    const VersionData data = co_await _factory->get().checkVersion(BuildSettings::version());
    const UpdateVerdict verdict = UpdateVerdict::of(data);
    _print(u"Status: " % data.installedVersionStatus);
    _print(u"Installierte Version: " % data.installedVersion);
    _print(u"Empfohlene Version: " % data.recommendedVersion);
    _print(verdict.message);
    _emitJson(Json{{"installedVersion", utf8(data.installedVersion)},
                   {"installedVersionStatus", utf8(data.installedVersionStatus)},
                   {"recommendedVersion", utf8(data.recommendedVersion)},
                   {"recommendedVersionDownloadLink", utf8(data.recommendedVersionDownloadLink)},
                   {"recommendedVersionInfoLink", fromText(data.recommendedVersionInfoLink)},
                   {"message", utf8(verdict.message)}});
}

QCoro::Task<void> CliApp::_jobs()
{
    if (_helpRequested(QStringLiteral("Aufruf: brevimo-cli jobs [--search TEXT] [--all] [--offset N]")))
        co_return;
    const std::optional<QString> search = _takeOption(QStringLiteral("--search"));
    const bool all = _takeFlag(QStringLiteral("--all"));
    const int offset = _takeNumber(QStringLiteral("--offset"), 0, 0);
    _expectNoMore();
    const Client client = _client();
    const Sorting<GetJobsSortField> newestFirst{GetJobsSortField::createTime, SortOrder::desc};
    const GetJobsFilter filter{search, true};
    const auto jobs =
        co_await fetchPages<FaxJob>([&](int from) { return client.getJobs(filter, from, newestFirst); }, offset, all);
    Json list = Json::array();
    for (const FaxJob& job : jobs.data)
    {
        _print(job.id % u'\t' % job.options.title.value_or(QString()) % u'\t' % localTime(job.options.timeToSend) %
               u'\t' % JobStatusLabel::of(job.status).text);
        list.push_back(jobJson(job));
    }
    _emitJson(Json{{"data", std::move(list)}, {"total", jobs.total}});
}

QCoro::Task<void> CliApp::_recipients()
{
    if (_helpRequested(QStringLiteral("Aufruf: brevimo-cli recipients AUFTRAG [--all]")))
        co_return;
    const bool all = _takeFlag(QStringLiteral("--all"));
    const QString id = _takePositional(QStringLiteral("die Auftragsnummer"));
    _expectNoMore();
    co_await _resultCodes->load();
    const Client client = _client();
    const FaxJob job = jobWithId(id);
    const auto recipients =
        co_await fetchPages<FaxJobRecipient>([&](int from) { return client.getJobRecipients(job, from); }, 0, all);
    Json list = Json::array();
    for (const FaxJobRecipient& recipient : recipients.data)
    {
        _print(recipient.faxNumber % u'\t' %
               (recipient.senderTime ? recipient.senderTime->dateTime().toString(dateTimeFormat) : QString()) % u'\t' %
               _resultText(recipient));
        list.push_back(recipientJson(recipient));
    }
    _emitJson(Json{{"data", std::move(list)}, {"total", recipients.total}});
}

QCoro::Task<void> CliApp::_setState()
{
    if (_helpRequested(u"Aufruf: brevimo-cli " % _command % u" AUFTRAG"))
        co_return;
    const QString id = _takePositional(QStringLiteral("die Auftragsnummer"));
    _expectNoMore();
    const JobState state = _command == u"hold"     ? JobState::hold
                           : _command == u"resume" ? JobState::resume
                                                   : JobState::cancel;
    const FaxJob job = co_await _client().setJobState(jobWithId(id), state);
    _print(JobStatusLabel::of(job.status).text);
    _emitJson(jobJson(job));
}

QCoro::Task<void> CliApp::_preview()
{
    if (_helpRequested(QStringLiteral("Aufruf: brevimo-cli preview AUFTRAG -o DATEI")))
        co_return;
    const std::optional<QString> target = _takeOption(QStringLiteral("-o"));
    const QString id = _takePositional(QStringLiteral("die Auftragsnummer"));
    _expectNoMore();
    if (!target)
        usage(QStringLiteral("preview braucht -o DATEI."));
    QByteArray document;
    try
    {
        document = co_await _client().getJobPreview(jobWithId(id));
    }
    catch (const VezOreAuthException&)
    {
        throw;
    }
    catch (const VezOreException& failure)
    {
        if (failure.code() == 843)
            throw Failure(serviceFailure,
                          QStringLiteral("Eine Vorschau für diesen Brevimo-Auftrag ist nicht verfügbar."));
        throw;
    }
    QSaveFile file(*target);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.commit())
        throw Failure(usageError, u"Die Datei " % *target % u" kann nicht geschrieben werden: " % file.errorString());
    _print(u"Vorschau gespeichert: " % *target % u" (" % QString::number(document.size()) % u" Bytes)");
    _emitJson(Json{{"file", utf8(*target)}, {"size", document.size()}});
}

QCoro::Task<void> CliApp::_addresses()
{
    if (_helpRequested(QStringLiteral("Aufruf: brevimo-cli addresses [--query TEXT]")))
        co_return;
    const std::optional<QString> query = _takeOption(QStringLiteral("--query"));
    _expectNoMore();
    const Client client = _client();
    const auto page = co_await (query ? client.queryAddresses(*query) : client.getAddresses());
    Json list = Json::array();
    for (const Address& address : page.data)
    {
        _print(address.getDisplayName() % u'\t' % address.faxNumber);
        list.push_back(addressJson(address));
    }
    _emitJson(Json{{"data", std::move(list)}, {"total", page.total}});
}

QCoro::Task<void> CliApp::_send()
{
    if (_helpRequested(QString::fromUtf8(
            "Aufruf: brevimo-cli send DATEI.pdf --to NUMMER … [--to-file DATEI|-] [--title TEXT]\n"
            "        [--at \"dd.MM.yyyy HH:mm\"] [--wait [--timeout S] [--poll-interval S]]\n"
            "  --to-file liest eine Nummer je Zeile (- für die Standardeingabe); --at liegt zwischen jetzt und "
            "14 Tagen.")))
        co_return;
    const QStringList numbers = _takeRepeatedOption(QString::fromUtf8("--to"));
    const std::optional<QString> numberFile = _takeOption(QString::fromUtf8("--to-file"));
    const std::optional<QString> title = _takeOption(QString::fromUtf8("--title"));
    const std::optional<QString> at = _takeOption(QString::fromUtf8("--at"));
    const bool wait = _takeFlag(QString::fromUtf8("--wait"));
    const int timeout = _takeNumber(QString::fromUtf8("--timeout"), 600, 1);
    const int pollInterval = _takeNumber(QString::fromUtf8("--poll-interval"), 5, 1);
    const QString path = _takePositional(QString::fromUtf8("die PDF-Datei"));
    _expectNoMore();

    // The document: the same check as for a print job, then its bytes.
    const InputFileProvider input(path);
    try
    {
        co_await input.getPdfFile();
    }
    catch (const Exception& refused)
    {
        usage(refused.toString());
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        unreadableFile(path, file.errorString());
    const QByteArray document = file.readAll();

    QList<FaxJobRecipient> recipients;
    for (const QString& number : numbers)
    {
        if (RecipientRules::isListed(recipients, number))
            continue;
        if (const auto error = RecipientRules::validateEntry(number, recipients))
            usage(*error % u": " % number);
        FaxJobRecipient recipient;
        recipient.faxNumber = number;
        recipients.append(recipient);
    }
    if (numberFile)
    {
        QString text;
        if (*numberFile == QLatin1String("-"))
            text = _in.readAll();
        else
        {
            QFile list(*numberFile);
            if (!list.open(QIODevice::ReadOnly))
                unreadableFile(*numberFile, list.errorString());
            text = QString::fromUtf8(list.readAll());
        }
        RecipientRules::importLines(text, recipients);
    }
    if (recipients.isEmpty())
        usage(QString::fromUtf8("Bitte fügen Sie mindestens einen Empfänger hinzu."));

    const QDateTime now = QDateTime::currentDateTime();
    QDateTime sendTime = now;
    if (at)
    {
        sendTime = QDateTime::fromString(*at, dateTimeFormat);
        if (!sendTime.isValid())
            usage(u"Ungültiger Sendezeitpunkt \"" % *at % u"\" (erwartet: dd.MM.yyyy HH:mm)");
        const QDateTime startOfMinute(now.date(), QTime(now.time().hour(), now.time().minute()));
        if (sendTime < startOfMinute || sendTime > now.addSecs(14 * 24 * 3600))
            usage(QString::fromUtf8("Der Sendezeitpunkt muss zwischen jetzt und 14 Tagen in der Zukunft liegen."));
    }

    FaxJobOptions options;
    options.title = title ? title : InputFileProvider::documentNameOf(QFileInfo(path).fileName());
    options.timeToSend = IsoDateTime(sendTime);
    const Client client = _client();
    // The template list is built before the await: GCC 12 cannot keep a braced list alive across one.
    const QList<FaxJobTemplate> templates{FaxJobTemplate::fromPDF(document)};
    const FaxJob job = co_await client.createJob(options, templates, recipients);
    _print(job.id);
    if (!wait)
    {
        _emitJson(Json{{"id", utf8(job.id)}});
        co_return;
    }
    if (!co_await _wait(client, job, timeout, pollInterval))
        throw Failure(jobFailed, QString::fromUtf8("Nicht alle Empfänger haben das Fax erhalten."));
}

QCoro::Task<bool> CliApp::_wait(const Client& client, FaxJob job, int timeoutSeconds, int pollSeconds)
{
    co_await _resultCodes->load();
    const QDeadlineTimer deadline(std::chrono::seconds{timeoutSeconds});
    while (true)
    {
        const QList<FaxJobRecipient> all = (co_await fetchPages<FaxJobRecipient>(
                                                [&](int from) { return client.getJobRecipients(job, from); }, 0, true))
                                               .data;
        const bool done = !all.isEmpty() && std::all_of(all.begin(), all.end(), isFinalResult);
        if (done)
        {
            Json list = Json::array();
            bool allDelivered = true;
            for (const FaxJobRecipient& recipient : all)
            {
                allDelivered = allDelivered && recipient.resultText == u"OK";
                _print(recipient.faxNumber % u'\t' % _resultText(recipient));
                list.push_back(recipientJson(recipient));
            }
            _emitJson(Json{{"id", utf8(job.id)}, {"recipients", std::move(list)}});
            co_return allDelivered;
        }
        if (deadline.hasExpired())
        {
            _err << u"Wartezeit überschritten: der Auftrag " << job.id << u" ist noch nicht abgeschlossen." << Qt::endl;
            _emitJson(Json{{"id", utf8(job.id)}, {"timedOut", true}});
            co_return false;
        }
        co_await QCoro::sleepFor(std::chrono::seconds{pollSeconds});
    }
}

QString CliApp::_resultText(const FaxJobRecipient& recipient) const
{
    if (recipient.resultText == u"OK")
        return QStringLiteral("OK");
    if (!recipient.resultText)
        return QStringLiteral("wird eingeplant");
    if (recipient.resultCode)
    {
        if (const auto message = _resultCodes->getMessageGerman(QString::number(*recipient.resultCode)))
            return *message;
    }
    return *recipient.resultText;
}

Client CliApp::_client() const
{
    const QList<ApiAccountPtr>& accounts = _config->apiAccounts();
    if (accounts.isEmpty())
        throw Failure(usageError, QStringLiteral("Es ist noch kein Konto eingerichtet (brevimo-cli accounts add)."));
    ApiAccountPtr chosen = accounts.first();
    if (_accountName)
    {
        const auto found = std::find_if(accounts.begin(), accounts.end(),
                                        [&](const ApiAccountPtr& account) { return account->name() == *_accountName; });
        if (found == accounts.end())
            throw Failure(usageError, u"Kein Konto mit dem Namen \"" % *_accountName % u"\".");
        chosen = *found;
    }
    try
    {
        return _factory->get(*chosen);
    }
    catch (const Exception& unusable)
    {
        throw Failure(usageError, unusable.message());
    }
}

QString CliApp::_takeCommandWord()
{
    return _arguments.isEmpty() ? QString() : _arguments.takeFirst();
}

std::optional<QString> CliApp::_takeOption(const QString& name)
{
    const qsizetype at = _arguments.indexOf(name);
    if (at < 0)
        return std::nullopt;
    if (at + 1 >= _arguments.size())
        usage(name % u" braucht einen Wert.");
    const QString value = _arguments.at(at + 1);
    _arguments.remove(at, 2);
    return value;
}

QStringList CliApp::_takeRepeatedOption(const QString& name)
{
    QStringList values;
    while (const auto value = _takeOption(name))
        values.append(*value);
    return values;
}

bool CliApp::_takeFlag(const QString& name)
{
    return _arguments.removeAll(name) > 0;
}

int CliApp::_takeNumber(const QString& name, int fallback, int minimum)
{
    const std::optional<QString> text = _takeOption(name);
    if (!text)
        return fallback;
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok || value < minimum)
        usage(name % u" braucht eine Zahl ab " % QString::number(minimum) % u'.');
    return value;
}

QString CliApp::_takePositional(const QString& what)
{
    for (qsizetype i = 0; i < _arguments.size(); ++i)
    {
        if (!_arguments.at(i).startsWith(u"--") || _arguments.at(i) == u"-")
            return _arguments.takeAt(i);
    }
    usage(u"Bitte geben Sie " % what % u" an.");
}

void CliApp::_expectNoMore()
{
    if (!_arguments.isEmpty())
        usage(u"Unerwartete Angabe: " % _arguments.join(u' '));
}

bool CliApp::_helpRequested(const QString& usageText)
{
    if (!_arguments.contains(QStringLiteral("--help")))
        return false;
    _out << usageText << Qt::endl;
    return true;
}

void CliApp::_print(const QString& line)
{
    if (!_json)
        _out << line << Qt::endl;
}

void CliApp::_emitJson(Json document)
{
    if (_json)
        _out << QString::fromStdString(document.dump(2)) << Qt::endl;
}
