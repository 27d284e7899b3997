#include "cli/cli_commands.h"
#include "cli/cli_records.h"
#include "cli/cli_session.h"
#include "contacts/contact_store.h"
#include "forms/paged_reading.h"
#include "providers/input_file_provider.h"
#include "providers/result_code_provider.h"
#include "rules/recipient_result.h"
#include "rules/recipient_rules.h"
#include "rules/send_window.h"
#include "sending/cover_page.h"
#include "sending/job_options.h"
#include "sending/job_submission.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/file_texts.h"
#include "vezOre/client.h"
#include "vezOre/job_body_stream.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace CliRecords;
using namespace PagedReading;
using VezOreJson::utf8;

namespace {
[[noreturn]] void unreadableFile(const QString& path, const QString& reason)
{
    throwUsageError(FileTexts::unreadable(path, reason));
}

[[noreturn]] void tooManyRecipients(int limit)
{
    throwUsageError(u"Zu viele Empfänger: ein Auftrag kann höchstens " % QString::number(limit) % u" Empfänger haben.");
}

// The user's own contacts, read once for all --to that name one.
QList<Contact> ownContacts(const QString& contactsPath)
{
    try
    {
        return ContactStore(contactsPath).all();
    }
    catch (const SqliteStoreException& failure)
    {
        throwUsageError(u"Die Kontaktliste kann nicht verwendet werden: " % failure.message());
    }
}

// A --to that names one of the user's own contacts instead of a number: the one whose shown name or
// company holds the text (case aside). None or several end the call.
FaxJobRecipient contactNamed(const QString& text, const QList<Contact>& contacts)
{
    QList<Contact> found;
    for (const Contact& contact : contacts)
    {
        if (contact.matches(text))
            found.append(contact);
    }
    if (found.isEmpty())
        throwUsageError(u"Kein Kontakt „" % text % u"“.");
    if (found.size() > 1)
    {
        QStringList names;
        for (const Contact& contact : found)
            names << contact.shownName() % u" (" % contact.faxNumber % u')';
        throwUsageError(u"Mehrere Kontakte „" % text % u"“: " % names.join(u"; "));
    }
    FaxJobRecipient recipient;
    recipient.faxNumber = found.first().faxNumber;
    if (!found.first().shownName().isEmpty())
        recipient.name = found.first().shownName();
    return recipient;
}

// Whether a --to is written as a number: it begins with a digit, "+" or "(". Anything else names a contact.
bool writtenAsNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && (trimmed.front().isDigit() || trimmed.front() == u'+' || trimmed.front() == u'(');
}

// The numbers (or contacts) of --to, then one number per line of --to-file (by the line rule of the
// clipboard import), read a line at a time; more recipients than the build allows are refused as soon as
// they are read.
QList<FaxJobRecipient> recipientsOf(const QStringList& numbers, const std::optional<QString>& numberFile,
                                    QTextStream& in, const QString& contactsPath)
{
    const int limit = BuildSettings::recipientLimit();
    QList<FaxJobRecipient> recipients;
    std::optional<QList<Contact>> contacts;
    for (const QString& written : numbers)
    {
        if (!writtenAsNumber(written))
        {
            if (!contacts)
                contacts = ownContacts(contactsPath);
            const FaxJobRecipient contact = contactNamed(written, *contacts);
            if (RecipientRules::isListed(recipients, contact.faxNumber))
                continue;
            if (limit > 0 && recipients.size() >= limit)
                tooManyRecipients(limit);
            recipients.append(contact);
            continue;
        }
        const QString number = RecipientRules::normalizedNumber(written);
        if (RecipientRules::isListed(recipients, number))
            continue;
        if (const auto error = RecipientRules::validateEntry(number, recipients))
            throwUsageError(*error % u": " % written);
        if (limit > 0 && recipients.size() >= limit)
            tooManyRecipients(limit);
        FaxJobRecipient recipient;
        recipient.faxNumber = number;
        recipients.append(recipient);
    }
    if (numberFile)
    {
        QFile list(*numberFile);
        QTextStream fromFile;
        QTextStream* lines = &in;
        if (*numberFile != QLatin1String("-"))
        {
            if (!list.open(QIODevice::ReadOnly))
                unreadableFile(*numberFile, list.errorString());
            fromFile.setDevice(&list);
            lines = &fromFile;
        }
        RecipientRules::LineImport import(recipients);
        QString line;
        while (lines->readLineInto(&line))
        {
            import.take(line, recipients);
            if (limit > 0 && recipients.size() > limit)
                tooManyRecipients(limit);
        }
        if (list.isOpen() && list.error() != QFileDevice::NoError)
            unreadableFile(*numberFile, list.errorString());
    }
    if (recipients.isEmpty())
        throwUsageError(QStringLiteral("Bitte fügen Sie mindestens einen Empfänger hinzu."));
    return recipients;
}

// Polls the job's recipients until each has a result or the time is up; true when all were delivered.
// A timeout is reported on standard error.
QCoro::Task<bool> waitForResults(CliSession& session, const Client& client, FaxJob job, int timeoutSeconds,
                                 int pollSeconds)
{
    co_await session.resultCodes().load();
    const QDeadlineTimer deadline(std::chrono::seconds{timeoutSeconds});
    while (true)
    {
        // The deadline is also checked between the pages of one poll: a long list (or a service that
        // reports more than it sends) does not hold the wait beyond it.
        const Listing<FaxJobRecipient> listing = co_await fetchPages<FaxJobRecipient>(
            [&](int from) { return client.getJobRecipients(job, from); },
            PageWalk<FaxJobRecipient>{.all = true, .identity = recipientIdentity, .deadline = deadline});
        const QList<FaxJobRecipient>& all = listing.list.data;
        const bool done = !listing.timedOut && !all.isEmpty() &&
                          std::all_of(all.begin(), all.end(), [](const FaxJobRecipient& recipient) {
                              return recipient.resultText.has_value();
                          });
        if (done)
        {
            Json list = Json::array();
            bool allDelivered = true;
            for (const FaxJobRecipient& recipient : all)
            {
                allDelivered = allDelivered && recipient.resultText == u"OK";
                // Every recipient has its result here, so the job's state does not enter into it.
                session.printColumns(
                    {recipient.faxNumber, RecipientResult::of(recipient, std::nullopt, session.resultCodes()).text});
                list.push_back(recipientJson(recipient));
            }
            session.emitJson(Json{{"id", utf8(job.id)}, {"recipients", std::move(list)}});
            co_return allDelivered;
        }
        if (deadline.hasExpired())
        {
            session.err() << QString(u"Wartezeit überschritten: der Auftrag " % CliSession::shown(job.id) %
                                     u" ist noch nicht abgeschlossen.")
                          << Qt::endl;
            session.emitJson(Json{{"id", utf8(job.id)}, {"timedOut", true}});
            co_return false;
        }
        co_await QCoro::sleepFor(std::chrono::seconds{pollSeconds});
    }
}
} // namespace

QDateTime CliRecords::sendTimeOf(const std::optional<QString>& at)
{
    const SystemClock clock;
    if (!at)
        return clock.now();
    const QDateTime time = QDateTime::fromString(*at, dateTimeFormat);
    if (!time.isValid())
        throwUsageError(u"Ungültiger Sendezeitpunkt \"" % *at % u"\" (erwartet: dd.MM.yyyy HH:mm)");
    const SendWindow window(clock);
    if (!window.contains(time))
        throwUsageError(u"Der Sendezeitpunkt muss zwischen dem " % window.firstDate().toString(u"dd.MM.yyyy") %
                        u" und dem " % window.lastDate().toString(u"dd.MM.yyyy") % u" liegen.");
    return time;
}

namespace {
// The documents of a call, each checked before anything is sent: the same name rule as for a print job,
// a file that can be read, and a PDF that QtPdf opens (its pages counted for the cover and the journal).
struct CheckedDocuments
{
    QStringList paths;
    QList<std::optional<int>> pages;
};

QCoro::Task<CheckedDocuments> checkedDocuments(const QStringList& paths)
{
    CheckedDocuments checked;
    for (const QString& path : paths)
    {
        const InputFileProvider input(path);
        try
        {
            co_await input.getPdfFile();
        }
        catch (const Exception& refused)
        {
            throwUsageError(refused.toString());
        }
        // A file that cannot be opened is reported before the rest of the call is looked at; the
        // submission reads it while it sends it.
        {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                unreadableFile(path, file.errorString());
        }
        const std::optional<int> pages = JobSubmission::countPages(path);
        if (!pages)
            throwUsageError(u"Die Datei " % path % u" ist kein lesbares PDF-Dokument.");
        checked.paths.append(path);
        checked.pages.append(pages);
    }
    co_return checked;
}

// The message of the cover: --message, or the text of --message-file ("-" for standard input).
QString coverMessage(const std::optional<QString>& message, const std::optional<QString>& messageFile, QTextStream& in)
{
    if (message && messageFile)
        throwUsageError(QStringLiteral("Bitte nur eine von --message und --message-file angeben."));
    if (!messageFile)
        return message.value_or(QString());
    if (*messageFile == u"-")
        return in.readAll();
    QFile file(*messageFile);
    if (!file.open(QIODevice::ReadOnly))
        unreadableFile(*messageFile, file.errorString());
    const QByteArray bytes = file.read(1024 * 1024);
    if (file.error() != QFileDevice::NoError)
        unreadableFile(*messageFile, file.errorString());
    return QString::fromUtf8(bytes);
}
} // namespace

QCoro::Task<void> runSendCommand(CliSession& session)
{
    if (session.helpRequested(
            QStringLiteral("Aufruf: brevimo-cli send DATEI.pdf [DATEI.pdf …] --to NUMMER|NAME … [--to-file DATEI|-]\n"
                           "        [--title TEXT] [--at \"dd.MM.yyyy HH:mm\"] [--cost-center TEXT]\n"
                           "        [--cover [--subject TEXT] [--message TEXT | --message-file DATEI|-]]\n"
                           "        [--wait [--timeout S] [--poll-interval S]]\n"
                           "  Mehrere Dokumente gehen in der angegebenen Reihenfolge als ein Fax hinaus; --cover "
                           "stellt ein Deckblatt voran.\n"
                           "  --to-file liest eine Nummer je Zeile (- für die Standardeingabe); --at liegt zwischen "
                           "dem Beginn des heutigen Tages und dem Ende des Tages in 14 Tagen.")))
        co_return;
    const QStringList numbers = session.takeRepeatedOption(QStringLiteral("--to"));
    const std::optional<QString> numberFile = session.takeOption(QStringLiteral("--to-file"));
    const std::optional<QString> title = session.takeOption(QStringLiteral("--title"));
    const std::optional<QString> at = session.takeOption(QStringLiteral("--at"));
    const std::optional<QString> costCenter = session.takeOption(QStringLiteral("--cost-center"));
    const bool cover = session.takeFlag(QStringLiteral("--cover"));
    const std::optional<QString> subject = session.takeOption(QStringLiteral("--subject"));
    const std::optional<QString> message = session.takeOption(QStringLiteral("--message"));
    const std::optional<QString> messageFile = session.takeOption(QStringLiteral("--message-file"));
    const bool wait = session.takeFlag(QStringLiteral("--wait"));
    const int timeout = session.takeNumber(QStringLiteral("--timeout"), 600, 1);
    const int pollInterval = session.takeNumber(QStringLiteral("--poll-interval"), 5, 1);
    QStringList paths{session.takePositional(QStringLiteral("die PDF-Datei"))};
    paths += session.takePositionals();
    session.expectNoMore();
    if (!cover && (subject || message || messageFile))
        throwUsageError(QStringLiteral("--subject, --message und --message-file gelten nur mit --cover."));

    CheckedDocuments documents = co_await checkedDocuments(paths);
    const QList<FaxJobRecipient> recipients = recipientsOf(numbers, numberFile, session.in(), session.contactsPath());
    const QString coverText = cover ? coverMessage(message, messageFile, session.in()) : QString();
    AccountClient client = session.accountClient();
    const ApiAccount::Sender& sender = client.account->sender();
    const QDateTime sendTime = sendTimeOf(at);
    const FaxJobOptions options = JobOptions::make(
        title ? *title : InputFileProvider::documentNameOf(QFileInfo(paths.first()).fileName()).value_or(QString()),
        sendTime, sender, costCenter.value_or(sender.costCenter));

    // The cover page goes first, made for this call in a folder of its own.
    QTemporaryDir coverFolder;
    if (cover)
    {
        const CoverPage::Content content = CoverPage::contentFor(
            client.account.get(), recipients, sendTime, documents.pages, subject.value_or(QString()), coverText);
        const QString coverPath = coverFolder.filePath(CoverPage::fileName);
        try
        {
            if (!coverFolder.isValid())
                throw Exception(FileTexts::unwritable(coverPath, coverFolder.errorString()));
            CoverPage::save(content, coverPath);
        }
        catch (const Exception& failure)
        {
            throw CliFailure(exitServiceFailure, u"Das Deckblatt kann nicht erstellt werden: " % failure.message());
        }
        documents.paths.prepend(coverPath);
        documents.pages.prepend(1);
    }
    JobSubmission submission(options, recipients, documents.paths);
    submission.setPageCounts(documents.pages);
    const Client waiting = client.client;
    QCoro::Task<SubmittedJob> sending = session.send(std::move(submission), std::move(client));
    const SubmittedJob submitted = co_await std::move(sending);
    FaxJob job;
    job.id = submitted.jobId;
    job.options = options;
    if (!wait)
    {
        session.emitJson(Json{{"id", utf8(job.id)}});
        co_return;
    }
    if (!co_await waitForResults(session, waiting, job, timeout, pollInterval))
        throw CliFailure(exitJobFailed, QStringLiteral("Nicht alle Empfänger haben das Fax erhalten."));
}
