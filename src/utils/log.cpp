/*
 * Filters, formats and writes the program's log lines. The level functions all end in _write,
 * which drops a message below the configured level, builds the line with formatLine, writes it to
 * the stream and then hands it to the observer. Level, stream and observer are process-wide
 * atomics read anew for each message, so a change applies from the next one on.
 */
#include "utils/log.h"

#include "utils/exception.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<LogLevel> configuredLevel{LogLevel::warning};
// Null stands for standard output, which _write fills in, so setStream(nullptr) switches back to
// it.
std::atomic<std::FILE*> configuredStream{nullptr};
std::atomic<Log::Observer> configuredObserver{nullptr};

QString levelTag(LogLevel level)
{
    switch (level)
    {
    case LogLevel::debug:
        return QStringLiteral("[DEBUG]");
    case LogLevel::info:
        return QStringLiteral("[INFO]");
    case LogLevel::warning:
        return QStringLiteral("[WARN]");
    case LogLevel::critical:
        return QStringLiteral("[CRIT]");
    }
    return QStringLiteral("[?]");
}

} // namespace

LogLevel Log::logLevel()
{
    return configuredLevel.load();
}

void Log::setLogLevel(LogLevel level)
{
    configuredLevel.store(level);
}

void Log::setStream(std::FILE* stream)
{
    configuredStream.store(stream);
}

void Log::setObserver(Observer observer)
{
    configuredObserver.store(observer);
}

void Log::d(const QString& message, const char* function)
{
    _write(LogLevel::debug, message, function);
}

void Log::i(const QString& message, const char* function)
{
    _write(LogLevel::info, message, function);
}

void Log::w(const QString& message, const char* function)
{
    _write(LogLevel::warning, message, function);
}

void Log::c(const QString& message, const char* function)
{
    _write(LogLevel::critical, message, function);
}

void Log::c(const std::exception& error, const char* function)
{
    _write(LogLevel::critical, errorText(error), function);
}

QString Log::formatLine(LogLevel level, const QString& function, const QString& message)
{
    return levelTag(level) % u' ' % function % u": " % message;
}

void Log::_write(LogLevel level, const QString& message, const char* function) noexcept
{
    // Relies on the order of the LogLevel enumerators: at `warning`, debug and info leave here
    // before any line is formatted.
    if (level < configuredLevel.load())
        return;
    try
    {
        const QString text = formatLine(level, QString::fromUtf8(function ? function : "?"), message);
        const QByteArray line = text.toUtf8() + '\n';
        std::FILE* stream = configuredStream.load();
        if (!stream)
            stream = stdout;
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stream);
        std::fflush(stream);
        // The observer gets the text without the newline; an exception it throws ends in the catch
        // below.
        if (const Observer observer = configuredObserver.load())
            observer(level, text);
    }
    catch (...)
    {
        // Logging never fails the caller.
    }
}
