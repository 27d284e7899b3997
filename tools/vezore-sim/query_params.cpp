/*
 * Splits a form-encoded query into decoded pairs, kept in their order of arrival, and looks keys
 * up by a linear search that stops at the first match.
 */
#include "query_params.h"

namespace VezOreSim {

namespace {
QString decode(QByteArray part)
{
    // Must precede the percent decoding, or a "+" sent as "%2B" would become a space: "a+b%2Bc"
    // gives "a b+c".
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}
} // namespace

QueryParams::QueryParams(const QByteArray& query)
{
    for (const QByteArray& pair : query.split('&'))
    {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        // Splitting happens before decoding, so encoded separators stay in the text.
        if (equals < 0)
            _items.append({decode(pair), QString()});
        else
            _items.append({decode(pair.left(equals)), decode(pair.mid(equals + 1))});
    }
}

bool QueryParams::contains(const QString& key) const
{
    for (const auto& item : _items)
    {
        if (item.first == key)
            return true;
    }
    return false;
}

QString QueryParams::value(const QString& key) const
{
    for (const auto& item : _items)
    {
        if (item.first == key)
            return item.second;
    }
    return QString();
}

bool QueryParams::readInt(const QString& key, int fallback, int minimum, int maximum, int& out) const
{
    if (!contains(key))
    {
        out = fallback;
        return true;
    }
    bool ok = false;
    const int number = value(key).toInt(&ok);
    // A key present with an empty value fails here; it does not get the fallback.
    if (!ok || number < minimum || number > maximum)
        return false;
    out = number;
    return true;
}

} // namespace VezOreSim
