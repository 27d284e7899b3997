/*
 * Delivers a document over D-Bus and reduces the outcome to one string: empty for success, an
 * error name otherwise. `sendWithin` forks; the child runs `send` and writes its string into a
 * pipe, while the parent collects it until end of file or the deadline. The parent accepts that
 * string only after both end of file and exit status 0, and it reaps the child on every path after
 * the fork.
 */
#include "printer/open_request.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace OpenRequest {

namespace {

constexpr int answerTimeoutMs = 5000;

std::string errorName(const QString& name)
{
    // An error without a name still needs a text here, because an empty string means success to
    // the callers.
    return name.isEmpty() ? std::string("org.freedesktop.DBus.Error.Failed") : name.toStdString();
}

} // namespace

std::string send(const std::string& busAddress, const std::string& documentPath)
{
    const QString connectionName = u"brevimo-backend"_s;
    std::string failure;
    {
        // The inner block destroys `bus` before `disconnectFromBus` runs; Qt keeps a connection
        // open as long as a QDBusConnection object still refers to it.
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName);
        if (!bus.isConnected())
            failure = errorName(bus.lastError().name());
        else
        {
            QDBusMessage call = QDBusMessage::createMethodCall(u"de.tessaro.Brevimo"_s, u"/de/tessaro/Brevimo"_s,
                                                               u"org.freedesktop.Application"_s, u"Open"_s);
            const QString uri =
                QString::fromLatin1(QUrl::fromLocalFile(QString::fromStdString(documentPath)).toEncoded());
            call << QStringList{uri} << QVariantMap{};
            const QDBusMessage answer = bus.call(call, QDBus::Block, answerTimeoutMs);
            if (answer.type() != QDBusMessage::ReplyMessage)
                failure = errorName(answer.errorName());
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return failure;
}

std::string sendWithin(const std::string& busAddress, const std::string& documentPath, int limitMs)
{
    const std::string timeout = "org.freedesktop.DBus.Error.Timeout";
    const std::string failed = "org.freedesktop.DBus.Error.Failed";
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0)
        return failed;
    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close(answer[0]);
        ::close(answer[1]);
        return failed;
    }
    if (child == 0)
    {
        // The child's answer: the error's name, nothing when the program took the document.
        ::close(answer[0]);
        const std::string refused = send(busAddress, documentPath);
        const char* data = refused.data();
        std::size_t left = refused.size();
        while (left > 0)
        {
            const ssize_t written = ::write(answer[1], data, left);
            if (written < 0 && errno == EINTR)
                continue;
            // Status 1 makes the parent discard a name that was only partly written. `_exit` also
            // skips the exit handlers and stdio buffers inherited from the parent.
            if (written <= 0)
                ::_exit(1);
            data += written;
            left -= std::size_t(written);
        }
        ::_exit(0);
    }
    ::close(answer[1]);

    std::string refused;
    bool ended = false;
    // Fixed once, so interrupted or repeated polls cannot extend the limit: with 3000 ms given and
    // 1200 used, the next poll waits 1800 at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!ended)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait{answer[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[256];
        const ssize_t got = ::read(answer[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes means that every write end is closed, which is why the parent closed its own
        // copy before the loop.
        if (got <= 0)
            ended = true;
        else
            refused.append(buffer, std::size_t(got));
    }
    ::close(answer[0]);
    // Without the kill, the `waitpid` below would block for as long as the child hangs.
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (!ended)
        return timeout;
    // A child that crashed also leaves an empty pipe, so the exit status is what tells it apart
    // from success.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return failed;
    return refused;
}

} // namespace OpenRequest
