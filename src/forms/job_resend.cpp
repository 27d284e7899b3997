/*
 * Prepares a fax job for sending again: it picks the recipients, derives title and file name, and
 * keeps the document in a temporary folder of its own. removeKeptDocument() relies on
 * keepDocument() having put just that one file into the folder.
 */
#include "forms/job_resend.h"

#include "utils/exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace JobResend {
const QString noFailedRecipients = u"Keine fehlgeschlagenen Empfänger."_s;

QString titleOf(const QString& title)
{
    return title.isEmpty() ? u"(erneut)"_s : title + u" (erneut)"_s;
}

bool hasFailed(const FaxJobRecipient& recipient, std::optional<FaxJobStatus> jobStatus)
{
    // The recipient's own result decides before the job's status: "OK" within a canceled job has
    // not failed.
    if (recipient.resultText)
        return *recipient.resultText != u"OK";
    return jobStatus == FaxJobStatus::canceled;
}

QList<FaxJobRecipient> recipientsToSend(const QList<FaxJobRecipient>& recipients, std::optional<FaxJobStatus> jobStatus,
                                        bool everyone)
{
    QList<FaxJobRecipient> chosen;
    for (const FaxJobRecipient& recipient : recipients)
    {
        if (!everyone && !hasFailed(recipient, jobStatus))
            continue;
        // Filled field by field, so that the old result text does not travel into the new job.
        FaxJobRecipient again;
        again.faxNumber = recipient.faxNumber;
        if (recipient.name && !recipient.name->isEmpty())
            again.name = recipient.name;
        again.recipientReference = recipient.recipientReference;
        chosen.append(again);
    }
    return chosen;
}

QString documentFileName(const std::optional<QString>& journalName)
{
    if (journalName)
    {
        const QString name = QFileInfo(*journalName).fileName();
        // The name is later joined to a folder, so only a bare one passes: "a/b.pdf" differs from
        // its fileName() "b.pdf" and gets the fallback.
        if (name == *journalName && !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'\\'))
            return name;
    }
    return u"Dokument.pdf"_s;
}

QString keepDocument(const QByteArray& document, const QString& fileName)
{
    QTemporaryDir folder(QDir::tempPath() + u"/brevimo-erneut-XXXXXX"_s);
    if (!folder.isValid())
        throw Exception(folder.errorString());
    const QString path = folder.filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(document) != document.size() || !file.flush())
        throw Exception(file.errorString());
    file.close();
    // Until here an exception lets the folder's destructor delete it with its content; from now on
    // the caller has to remove it.
    folder.setAutoRemove(false);
    return path;
}

bool removeKeptDocument(const QString& path)
{
    const QFileInfo file(path);
    const bool removed = QFile::remove(path) || !file.exists();
    // rmdir() only removes an empty folder, and it runs even when deleting the file failed.
    return QDir().rmdir(file.absolutePath()) && removed;
}
} // namespace JobResend
