/*
 * Sets the user-agent text; init() without a version delegates with the build's own.
 */
#include "utils/fax_api_client_factory.h"

#include "utils/build_settings.h"

QCoro::Task<void> VezOreClientFactory::init(QString version)
{
    _userAgent = u"Brevimo UI v" % version;
    co_return;
}

QCoro::Task<void> VezOreClientFactory::init()
{
    co_await init(BuildSettings::version());
}
