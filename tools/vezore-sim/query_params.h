#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace VezOreSim {

// The parameters of a form-encoded query text such as "query=B%C3%BCro+%26+Co&sortField=name": "+"
// stands for a space and "%XX" for one byte of the UTF-8 form. Of keys given twice the first counts.
class QueryParams
{
public:
    explicit QueryParams(const QByteArray& query = {});

    bool contains(const QString& key) const;
    QString value(const QString& key) const;

    // A whole number of at least minimum and at most maximum, or fallback when the key is missing.
    // False when the value is something else; out then stays unchanged.
    bool readInt(const QString& key, int fallback, int minimum, int maximum, int& out) const;

private:
    QList<QPair<QString, QString>> _items;
};

} // namespace VezOreSim
