/*
 * Prints the fax service's addresses, or those it finds for --query, as columns and as JSON.
 */
#include "cli/cli_commands.h"
#include "cli/cli_records.h"
#include "cli/cli_session.h"
#include "vezOre/client.h"

using Json = CliSession::Json;

QCoro::Task<void> runAddressesCommand(CliSession& session)
{
    if (session.helpRequested(QStringLiteral("Aufruf: brevimo-cli addresses [--query TEXT]")))
        co_return;
    // An empty --query still counts as given and goes to queryAddresses.
    const std::optional<QString> query = session.takeOption(QStringLiteral("--query"));
    session.expectNoMore();
    const Client client = session.client();
    // The request is chosen first and awaited on its own: GCC 12 miscompiles an await of a conditional
    // expression.
    QCoro::Task<VezOreListResult<Address>> request = query ? client.queryAddresses(*query) : client.getAddresses();
    const VezOreListResult<Address> page = co_await std::move(request);
    Json list = Json::array();
    for (const Address& address : page.data)
    {
        session.printColumns({address.getDisplayName(), address.faxNumber});
        list.push_back(CliRecords::addressJson(address));
    }
    // The total is taken from the service's answer, not counted here, so it can differ from the
    // number of entries in data.
    session.emitJson(Json{{"data", std::move(list)}, {"total", page.total}});
}
