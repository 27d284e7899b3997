/*
 * Points the standard output descriptor at a temporary file, so writes that bypass stdio are
 * captured too.
 */
#pragma once

#include <QString>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace TestSupport {
// Everything written to standard output while `action` runs.
template <typename Action>
QString captureStdout(Action action)
{
    std::fflush(stdout);
    QTemporaryFile sink;
    if (!sink.open())
        return QStringLiteral("<no capture file>");
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(sink.handle(), STDOUT_FILENO);
    action();
    // Text still buffered must reach the file before the descriptor is switched back.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    sink.seek(0);
    return QString::fromUtf8(sink.readAll());
}
} // namespace TestSupport
