/*
 * Masks a key by its length alone: 11 characters become 11 bullets, 12 become 8 bullets and the
 * last 4 characters.
 */
#include "utils/key_mask.h"

namespace {
constexpr qsizetype shownTail = 4;
constexpr qsizetype shortestWithTail = 12;
constexpr QChar bullet(0x2022);
} // namespace

QString maskApiKey(const QString& apiKey)
{
    if (apiKey.isEmpty())
        return QString();
    if (apiKey.size() < shortestWithTail)
        return QString(apiKey.size(), bullet);
    return QString(apiKey.size() - shownTail, bullet) % apiKey.right(shownTail);
}
