/*
 * Asks the service how the installed version stands and reports the answer as plain lines or as
 * one JSON document. The request goes through the factory's own client, so no account is looked up
 * for it. An outdated version is a result like any other here and throws nothing.
 */
#include "cli/cli_commands.h"
#include "cli/cli_session.h"
#include "rules/update_verdict.h"
#include "utils/build_settings.h"
#include "vezOre/client_factory.h"

using Json = CliSession::Json;
using VezOreJson::fromText;
using VezOreJson::utf8;

QCoro::Task<void> runCheckVersionCommand(CliSession& session)
{
    if (session.helpRequested(QStringLiteral("Aufruf: brevimo-cli check-version")))
        co_return;
    // Surplus words end the call before a request goes out.
    session.expectNoMore();
    const VersionData data = co_await session.factory().get().checkVersion(BuildSettings::version());
    // Not const, because a current version gets its own text below; plain output and JSON then
    // carry the same message.
    UpdateVerdict verdict = UpdateVerdict::of(data);
    // Nothing to do: the program asks nothing at its start either.
    if (data.isCurrent())
        verdict.message = QStringLiteral("Die installierte Version ist aktuell.");
    session.print(u"Status: " % data.installedVersionStatus);
    session.print(u"Installierte Version: " % data.installedVersion);
    session.print(u"Empfohlene Version: " % data.recommendedVersion);
    session.print(verdict.message);
    session.emitJson(Json{{"installedVersion", utf8(data.installedVersion)},
                          {"installedVersionStatus", utf8(data.installedVersionStatus)},
                          {"recommendedVersion", utf8(data.recommendedVersion)},
                          {"recommendedVersionDownloadLink", utf8(data.recommendedVersionDownloadLink)},
                          {"recommendedVersionInfoLink", fromText(data.recommendedVersionInfoLink)},
                          {"message", utf8(verdict.message)}});
}
