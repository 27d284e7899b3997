/*
 * Builds the text forms of the failures: the two VezOre classes share _withCode and pass their own
 * type name, while ConnectionException has no code to show.
 */
#include "vezOre/vezore_exception.h"

VezOreException::VezOreException(QString message, std::optional<qint64> code)
    : Exception(std::move(message)), _code(code)
{
}

QString VezOreException::_withCode(const QString& typeName) const
{
    QString text = typeName % u": " % _message;
    // Tests whether a code is present, not its value, so an authentication failure with code 0
    // ends in "(code 0)".
    if (_code)
        text += u" (code " % QString::number(*_code) % u')';
    return text;
}

QString VezOreException::toString() const
{
    return _withCode(QStringLiteral("VezOreException"));
}

VezOreAuthException::VezOreAuthException(qint64 code) : VezOreException(QStringLiteral("Failed to authenticate"), code)
{
}

QString VezOreAuthException::toString() const
{
    return _withCode(QStringLiteral("VezOreAuthException"));
}

// AnswerTimeoutException inherits this, so its text starts with "ConnectionException" too.
QString ConnectionException::toString() const
{
    return u"ConnectionException: " % _message;
}
