#pragma once

#include "utils/exception.h"

#include <optional>

// A failure that the fax service reported. Its text form carries the message and, when the service
// named one, the code: "VezOreException: VezORE Error 42: y (code 42)".
class VezOreException : public Exception
{
public:
    explicit VezOreException(QString message, std::optional<qint64> code = std::nullopt);

    const std::optional<qint64>& code() const { return _code; }
    QString toString() const override;

    // The service does not know the job the request named (code 840).
    static bool isUnknownJob(const VezOreException& failure) { return failure.code() == 840; }
    // The service keeps no document (preview) for the job (code 843).
    static bool isNoDocument(const VezOreException& failure) { return failure.code() == 843; }

protected:
    QString _withCode(const QString& typeName) const;

private:
    std::optional<qint64> _code;
};

// The service refused the account key (HTTP 401). The message is always "Failed to authenticate"; the
// code is the service's code (812 inactive, 813 customer locked, 820 unknown key), or 0.
class VezOreAuthException : public VezOreException
{
public:
    // The service does not know the key.
    static constexpr qint64 unknownKeyCode = 820;

    explicit VezOreAuthException(qint64 code);
    QString toString() const override;
};

// The service could not be reached or the transfer broke off: no connection, name resolution, TLS,
// too many or foreign redirects, no answer in time, connection closed mid-answer.
class ConnectionException : public Exception
{
public:
    using Exception::Exception;
    QString toString() const override;
};

// The request reached the service in full, but its answer did not come whole: not in time, or larger than
// the client reads. The service may have carried the request out all the same.
class AnswerTimeoutException : public ConnectionException
{
public:
    using ConnectionException::ConnectionException;
};
