#pragma once

#include <QString>

#include <cstdio>
#include <exception>

// Levels from the most detailed to the most severe. A message is printed when its level is at or above
// the configured one.
enum class LogLevel
{
    debug,
    info,
    warning,
    critical,
};

// Level-filtered log lines on standard output, one line per message. Each call names the function it
// was made from by its bare name (the compiler fills in the default argument at the call site). The configured level is
// `warning`, so the program's traces (`debug`) are built but not printed and only critical lines appear:
// "[CRIT] {function}: {message}".
class Log
{
public:
    static LogLevel logLevel();
    static void setLogLevel(LogLevel level);
    // Where the lines go: standard output unless set otherwise. The command line sends them to standard
    // error, so that its results on standard output stay as a script reads them.
    static void setStream(std::FILE* stream);
    // Receives each line that is written, on the thread that writes it (tests watch for critical lines
    // this way); none unless set.
    using Observer = void (*)(LogLevel level, const QString& line);
    static void setObserver(Observer observer);

    static void d(const QString& message, const char* function = __builtin_FUNCTION());
    static void i(const QString& message, const char* function = __builtin_FUNCTION());
    static void w(const QString& message, const char* function = __builtin_FUNCTION());
    static void c(const QString& message, const char* function = __builtin_FUNCTION());
    // A failure is logged in its text form (see errorText).
    static void c(const std::exception& error, const char* function = __builtin_FUNCTION());

    // The line that a message at `level` from `function` becomes.
    static QString formatLine(LogLevel level, const QString& function, const QString& message);

private:
    static void _write(LogLevel level, const QString& message, const char* function) noexcept;
};
