/*
 * Loads the bundled JSON of result codes into a hash once, at construction, and answers lookups
 * from it.
 */
#include "result_code_table.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace VezOreSim {

ResultCodeTable::ResultCodeTable()
{
    QFile asset(u":/vezore-sim/error_codes.json"_s);
    if (!asset.open(QIODevice::ReadOnly))
        qFatal("vezore-sim: the table of result codes is missing from the resources");
    const QJsonObject table = QJsonDocument::fromJson(asset.readAll()).object();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
    {
        bool ok = false;
        const int code = it.key().toInt(&ok);
        // A key that is not a whole number is skipped; toInt gives 0 for it, which would otherwise
        // be stored as code 0.
        if (ok)
            _texts.insert(code, it.value().toObject().value(u"messageEnglish"_s).toString());
    }
}

QString ResultCodeTable::serviceText(int code) const
{
    // A known code with an empty text gets the fallback too.
    const QString text = _texts.value(code);
    return text.isEmpty() ? u"Error %1"_s.arg(code) : text;
}

} // namespace VezOreSim
