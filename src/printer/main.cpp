// The CUPS backend "brevimo" (installed as /usr/lib/cups/backend/brevimo, run by CUPS as root): stores a
// print job's PDF in its user's inbox and asks the program in the user's session to open it. CUPS's log
// gets one INFO: or ERROR: line for every job; the document's content is never written there.

#include "printer/backend_arguments.h"
#include "printer/backend_status.h"
#include "printer/inbox.h"
#include "printer/job_file_name.h"
#include "printer/open_request.h"
#include "printer/user_switch.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole hand-off to the program, connection included: the answer itself may take up to 5 seconds.
constexpr int openLimitMs = 8000;

// One line for CUPS's log; text from outside (the user name) is written without its control characters,
// so that it cannot start a line of its own.
void logLine(const std::string& line)
{
    std::string clean;
    clean.reserve(line.size() + 1);
    for (char c : line)
        clean += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    clean += '\n';
    std::fputs(clean.c_str(), stderr);
    std::fflush(stderr);
}

int fail(int status, const std::string& line)
{
    logLine(line);
    return status;
}

// Reads up to `size` bytes, fewer only at the end of the document.
bool readHead(int fd, std::string& head, std::size_t size)
{
    head.resize(size);
    std::size_t got = 0;
    while (got < size)
    {
        const ssize_t more = ::read(fd, head.data() + got, size - got);
        if (more < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (more == 0)
            break;
        got += static_cast<std::size_t>(more);
    }
    head.resize(got);
    return true;
}

bool hasSession(const UserAccount& account)
{
    struct stat folder
    {
    };
    return ::lstat(InboxLocation::sessionFolder(account.uid).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
           folder.st_uid == account.uid;
}

int runJob(const BackendArguments& arguments)
{
    UserAccount account;
    switch (UserSwitch::lookup(arguments.user, account))
    {
    case UserSwitch::Lookup::Unknown:
        return fail(BackendStatus::cancel, "ERROR: Unbekannter Benutzer: " + arguments.user);
    case UserSwitch::Lookup::Failed:
        return fail(BackendStatus::failed, "ERROR: Die Benutzerdatenbank ist nicht lesbar.");
    case UserSwitch::Lookup::Found:
        break;
    }
    if (account.uid == 0)
        return fail(BackendStatus::cancel, "ERROR: Aufträge von root werden nicht angenommen.");

    // A named document is CUPS's spool file, readable only by CUPS: opened before the switch.
    int document = STDIN_FILENO;
    if (arguments.file)
    {
        document = ::open(arguments.file->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (document < 0)
            return fail(BackendStatus::failed, "ERROR: Das Dokument ist nicht lesbar.");
    }

    if (!UserSwitch::become(account))
        return fail(BackendStatus::failed, "ERROR: Kein Wechsel zum Benutzer " + account.name + " möglich.");

    std::string head;
    if (!readHead(document, head, 5))
        return fail(BackendStatus::failed, "ERROR: Das Dokument ist nicht lesbar.");
    if (head != "%PDF-")
        return fail(BackendStatus::cancel, "ERROR: Das Dokument ist kein PDF.");

    const bool session = hasSession(account);
    const InboxLocation location = InboxLocation::of(account.uid, account.home, session);
    std::string failure;
    std::optional<Inbox> inbox = Inbox::open(location, failure);
    if (!inbox)
        return fail(BackendStatus::failed, "ERROR: Der Eingang kann nicht angelegt werden: " + failure);
    const std::optional<std::string> stored =
        inbox->store(JobFileName::safeTitle(JobFileName::titleOf(arguments.title, arguments.documentName)),
                     arguments.jobId, head, document, failure);
    if (!stored)
        return fail(BackendStatus::failed,
                    "ERROR: Das Dokument kann nicht im Eingang abgelegt werden: " + inbox->path() + ": " + failure);
    logLine("INFO: Dokument liegt im Eingang: " + *stored);

    if (session)
    {
        const std::string refused =
            OpenRequest::sendWithin(InboxLocation::sessionBusAddress(account.uid), *stored, openLimitMs);
        if (!refused.empty())
            logLine("DEBUG: Das Programm wurde nicht erreicht: " + refused);
    }
    return BackendStatus::ok;
}

} // namespace

int main(int argc, char* argv[])
{
    ::umask(077);
    Inbox::removePartialOnTermination();
    const BackendArguments arguments = BackendArguments::parse(argc, argv);
    switch (arguments.kind)
    {
    case BackendArguments::Kind::Discovery:
        std::fputs("direct brevimo:/ \"Tessaro Brevimo Fax\" \"Tessaro Brevimo Faxdrucker\"\n", stdout);
        return std::fflush(stdout) == 0 ? BackendStatus::ok : BackendStatus::failed;
    case BackendArguments::Kind::Wrong:
        return fail(BackendStatus::failed,
                    "ERROR: Aufruf: brevimo Auftragsnummer Benutzer Titel Kopien Optionen [Datei]");
    case BackendArguments::Kind::Job:
        break;
    }
    return runJob(arguments);
}
