/*
 * Supplies the source that finds nothing, so callers need no platform check.
 */
#include "platform/legacy_key_source.h"

std::unique_ptr<LegacyKeySource> LegacyKeySource::createDefault()
{
    return std::make_unique<NoLegacyKeySource>();
}
