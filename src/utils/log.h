#pragma once

#include <QString>

#include <exception>
#include <source_location>

// Levels from the most detailed to the most severe. A message is printed when its level is at or above
// the configured one.
enum class LogLevel
{
    debug,
    info,
    warning,
    critical,
};

// Level-filtered log lines on standard output, one line per message. The configured level is `warning`,
// so the program's traces (`debug`) are built but not printed and only critical lines appear:
// "[CRIT] {function}: {message}".
class Log
{
public:
    static LogLevel logLevel();
    static void setLogLevel(LogLevel level);

    static void d(const QString& message, std::source_location where = std::source_location::current());
    static void i(const QString& message, std::source_location where = std::source_location::current());
    static void w(const QString& message, std::source_location where = std::source_location::current());
    static void c(const QString& message, std::source_location where = std::source_location::current());
    // A failure is logged in its text form (see errorText).
    static void c(const std::exception& error, std::source_location where = std::source_location::current());

    // The line that a message at `level` from `function` becomes.
    static QString formatLine(LogLevel level, const QString& function, const QString& message);
    // The bare name of a function out of the compiler's signature text: "void A::b(int)" gives "b".
    static QString bareFunctionName(const char* signature);

private:
    static void _write(LogLevel level, const QString& message, const std::source_location& where) noexcept;
};
