#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of the program's own failures. Its text form, as the error dialog shows it in the details, is
// "{type}: {message}", for this type "Exception: {message}".
class Exception : public std::exception
{
public:
    explicit Exception(QString message);

    const QString& message() const { return _message; }
    virtual QString toString() const;
    const char* what() const noexcept override;

protected:
    QString _message;

private:
    mutable QByteArray _what;
};

// Text that does not have the form a reader expects (JSON, a date, a stored entry).
class FormatException : public Exception
{
public:
    using Exception::Exception;
    QString toString() const override;
};

// A value of the wrong type where a reader expects a certain one.
class TypeError : public Exception
{
public:
    using Exception::Exception;
    QString toString() const override;
};

// The text form of any failure, as dialogs show it in their details and log lines carry it.
QString errorText(const std::exception& error);
QString errorText(const std::exception_ptr& error);
