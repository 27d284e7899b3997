#include "utils/log.h"

#include "utils/exception.h"

#include <atomic>
#include <cstdio>
#include <string_view>

namespace
{
std::atomic<LogLevel> configuredLevel{LogLevel::warning};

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

// Position of the '(' that opens the parameter list, skipping template argument lists. For a lambda
// this is the list of the function that holds it, so its lines carry the enclosing function's name.
std::size_t parameterListStart(std::string_view text)
{
    int angleDepth = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char ch = text[i];
        if (ch == '<')
            ++angleDepth;
        else if (ch == '>' && angleDepth > 0)
            --angleDepth;
        else if (ch == '(' && angleDepth == 0)
            return i;
    }
    return text.size();
}

std::string_view stripTemplateArguments(std::string_view text)
{
    if (!text.ends_with('>'))
        return text;
    int depth = 0;
    for (std::size_t i = text.size(); i-- > 0;)
    {
        if (text[i] == '>')
            ++depth;
        else if (text[i] == '<' && --depth == 0)
            return text.substr(0, i);
    }
    return text;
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

void Log::d(const QString& message, std::source_location where)
{
    _write(LogLevel::debug, message, where);
}

void Log::i(const QString& message, std::source_location where)
{
    _write(LogLevel::info, message, where);
}

void Log::w(const QString& message, std::source_location where)
{
    _write(LogLevel::warning, message, where);
}

void Log::c(const QString& message, std::source_location where)
{
    _write(LogLevel::critical, message, where);
}

void Log::c(const std::exception& error, std::source_location where)
{
    _write(LogLevel::critical, errorText(error), where);
}

QString Log::formatLine(LogLevel level, const QString& function, const QString& message)
{
    return levelTag(level) % u' ' % function % u": " % message;
}

QString Log::bareFunctionName(const char* signature)
{
    std::string_view text = signature ? std::string_view(signature) : std::string_view();
    text = stripTemplateArguments(text.substr(0, parameterListStart(text)));
    // The name follows the return type and the last scope qualifier.
    if (const auto blank = text.rfind(' '); blank != std::string_view::npos)
        text.remove_prefix(blank + 1);
    int depth = 0;
    for (std::size_t i = text.size(); i-- > 1;)
    {
        if (text[i] == '>')
            ++depth;
        else if (text[i] == '<')
            --depth;
        else if (depth == 0 && text[i] == ':' && text[i - 1] == ':')
        {
            text.remove_prefix(i + 1);
            break;
        }
    }
    while (!text.empty() && (text.front() == '*' || text.front() == '&'))
        text.remove_prefix(1);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void Log::_write(LogLevel level, const QString& message, const std::source_location& where) noexcept
{
    if (level < configuredLevel.load())
        return;
    try
    {
        const QByteArray line = formatLine(level, bareFunctionName(where.function_name()), message).toUtf8() + '\n';
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
        std::fflush(stdout);
    }
    catch (...)
    {
        // Logging never fails the caller.
    }
}
