/*
 * Prints the jobs recorded in the local send journal, as table rows and as JSON. The command reads
 * all entries at once, then builds both forms in a single loop that keeps the order in which the
 * journal returns them. It takes its data from the journal file and makes no request to the fax
 * service.
 */
#include "cli/cli_commands.h"
#include "cli/cli_records.h"
#include "cli/cli_session.h"
#include "sending/send_journal.h"
#include "vezOre/models/json_reading.h"

using namespace CliRecords;
using VezOreJson::utf8;

namespace {
Json documentJson(const SubmittedJob::Document& document)
{
    // An unknown page count is written as null, which keeps it apart from a count of zero. The
    // hash is written as hexadecimal text.
    return Json{{"name", utf8(document.name)},
                {"size", document.size},
                {"pageCount", document.pageCount ? Json(*document.pageCount) : Json(nullptr)},
                {"sha256", document.sha256.toHex().toStdString()}};
}

Json entryJson(const JournalEntry& entry)
{
    const SubmittedJob& job = entry.job;
    Json recipients = Json::array();
    for (const SubmittedJob::Recipient& recipient : job.recipients)
        recipients.push_back(Json{{"faxNumber", utf8(recipient.faxNumber)}, {"name", utf8(recipient.name)}});
    // "document" is the first one, as before jobs had several.
    Json documents = Json::array();
    for (const SubmittedJob::Document& document : job.documents)
        documents.push_back(documentJson(document));
    // value(0) gives a default document when the list is empty, so "document" is an object in that
    // case too. The submission time is converted to UTC here, while the table shows it in local
    // time.
    return Json{{"id", utf8(job.jobId)},
                {"account", utf8(entry.accountName)},
                {"title", utf8(job.title)},
                {"submittedAt", utf8(entry.submittedAt.toUTC().toString(Qt::ISODateWithMs))},
                {"sendTime", utf8(job.sendTime.toString(Qt::ISODateWithMs))},
                {"document", documentJson(job.documents.value(0))},
                {"documents", std::move(documents)},
                {"recipients", std::move(recipients)}};
}

// The first document's name, and how many follow it.
QString documentsText(const QList<SubmittedJob::Document>& documents)
{
    const QString first = documents.value(0).name;
    // This also covers a job without documents, whose first name is empty.
    if (documents.size() < 2)
        return first;
    // Two documents read "a.pdf und 1 weiteres", three read "a.pdf und 2 weitere".
    return first % u" und " % QString::number(documents.size() - 1) %
           (documents.size() == 2 ? u" weiteres" : u" weitere");
}

QString recipientCount(qsizetype count)
{
    return QString::number(count) % u" Empfänger";
}
} // namespace

QCoro::Task<void> runJournalCommand(CliSession& session)
{
    if (session.helpRequested(QStringLiteral("Aufruf: brevimo-cli journal [--json]\n"
                                             "  Die eingeplanten Aufträge aus dem Sendeprotokoll, die neuesten zuerst: "
                                             "Auftrag, eingeplant am, Konto, Titel, Dokument, Empfänger.")))
        co_return;
    // The flag is taken here so that --json may also follow the command name, and before
    // expectNoMore, which would otherwise still find it.
    if (session.takeFlag(QStringLiteral("--json")))
        session.setJson(true);
    session.expectNoMore();
    QList<JournalEntry> entries;
    try
    {
        entries = SendJournal(session.journalPath()).entries();
    }
    catch (const SendJournalException& failure)
    {
        throwUsageError(u"Das Sendeprotokoll kann nicht gelesen werden: " % failure.message());
    }
    Json list = Json::array();
    for (const JournalEntry& entry : entries)
    {
        session.printColumns({entry.job.jobId, entry.submittedAt.toLocalTime().toString(dateTimeFormat),
                              entry.accountName, entry.job.title, documentsText(entry.job.documents),
                              recipientCount(entry.job.recipients.size())});
        list.push_back(entryJson(entry));
    }
    if (entries.isEmpty())
        session.print(QStringLiteral("Das Sendeprotokoll ist leer."));
    // An empty journal still yields an object, with an empty list and a total of 0. The total
    // equals the length of data, since the journal is read whole.
    session.emitJson(Json{{"data", std::move(list)}, {"total", entries.size()}});
    co_return;
}
