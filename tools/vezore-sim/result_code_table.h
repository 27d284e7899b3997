#pragma once

#include <QHash>
#include <QString>

namespace VezOreSim {

// The service's result codes with the short English text it puts into a recipient's "resultText". The
// table is the program's own error_codes.json, compiled into the simulator.
class ResultCodeTable
{
public:
    ResultCodeTable();

    bool contains(int code) const { return _texts.contains(code); }
    // The English text of a code; "Error {code}" for a code the table lacks.
    QString serviceText(int code) const;

private:
    QHash<int, QString> _texts;
};

} // namespace VezOreSim
