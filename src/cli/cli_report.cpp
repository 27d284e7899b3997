/*
 * Writes the send report of one job to a PDF file. The command settles the target path, loads the
 * result codes, collects the report's data from the client and the send journal, and then saves
 * it. Only a failure while saving is turned into a CliFailure here; failures while loading or
 * collecting pass through unchanged.
 */
#include "cli/cli_commands.h"
#include "cli/cli_records.h"
#include "cli/cli_session.h"
#include "providers/result_code_provider.h"
#include "sending/send_report_writer.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "vezOre/client.h"

#include <QDir>
#include <QFileInfo>

using namespace CliRecords;
using VezOreJson::utf8;

QCoro::Task<void> runReportCommand(CliSession& session)
{
    if (session.helpRequested(QStringLiteral("Aufruf: brevimo-cli report AUFTRAG [-o DATEI]\n"
                                             "  Schreibt den Sendebericht des Auftrags als PDF, ohne -o nach "
                                             "Sendebericht-AUFTRAG.pdf im aktuellen Ordner.")))
        co_return;
    const std::optional<QString> target = session.takeOption(QStringLiteral("-o"));
    const QString id = session.takeJobId();
    session.expectNoMore();
    // -o names a file to write, also over an existing one; the default name never overwrites: a taken one
    // becomes "… (2).pdf", "… (3).pdf" and so on.
    QString path = target.value_or(QString());
    if (!target)
    {
        const QString name = SendReportData::defaultFileName(id);
        path = QDir::current().filePath(name);
        // exists() follows links and is false for one whose target is gone, so links are tested
        // separately. chopped(4) removes ".pdf" from the original name, so the numbers do not pile
        // up: after "x.pdf" come "x (2).pdf" and "x (3).pdf".
        for (int attempt = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++attempt)
            path = QDir::current().filePath(name.chopped(4) % u" (" % QString::number(attempt) % u").pdf");
    }
    co_await session.resultCodes().load();
    const ApiAccountPtr account = session.account();
    auto client = std::make_shared<const Client>(session.client());
    QCoro::Task<SendReportData> collecting =
        SendReportData::collect(client, id, account->name(), session.journalPath(), session.resultCodes());
    SendReportData report = co_await std::move(collecting);
    // The time and version are set after collecting and before saving, so that they are in the
    // written file.
    report.createdAt = SystemClock().now();
    report.version = BuildSettings::version();
    try
    {
        SendReportWriter::save(report, path);
    }
    catch (const Exception& failure)
    {
        throw CliFailure(exitUsageError, failure.message());
    }
    session.print(u"Sendebericht gespeichert: " % path);
    session.emitJson(Json{{"file", utf8(path)}, {"recipients", report.rows.size()}});
}
