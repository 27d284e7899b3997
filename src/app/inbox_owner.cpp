/*
 * Tracks which documents belong to the program and removes them when their time comes.
 * ownershipOf() classifies a document as its window opens, and that answer comes back with
 * jobOver(), leave() or programEnds(), which decide on deletion. Inbox files that outlast their
 * job are remembered, and waiting() skips them.
 */
#include "app/inbox_owner.h"

#include "sending/job_resend.h"
#include "updates/update_download.h"
#include "utils/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

void InboxOwner::setFolders(const QStringList& folders)
{
    _folders.clear();
    // Kept absolute but unresolved, since canonicalFilePath() is empty for a folder that does not
    // exist yet.
    for (const QString& folder : folders)
        if (!folder.isEmpty())
            _folders.append(QFileInfo(folder).absoluteFilePath());
}

bool InboxOwner::inInbox(const QString& document) const
{
    if (document.isEmpty())
        return false;
    // The exact parent is compared: for an inbox /in, /in/a.pdf matches and /in/sub/a.pdf does
    // not.
    const QString folder = QFileInfo(document).absolutePath();
    // Resolved now: an inbox made after the start (at the first print of a session) is one all the same.
    return std::any_of(_folders.begin(), _folders.end(), [&folder](const QString& inbox) {
        const QString resolved = QFileInfo(inbox).canonicalFilePath();
        return !resolved.isEmpty() && resolved == folder;
    });
}

InboxOwner::Ownership InboxOwner::ownershipOf(const QString& document, Origin origin) const
{
    if (document.isEmpty())
        return Ownership::none;
    if (origin == Origin::fetched)
        return Ownership::fetched;
    return origin != Origin::elsewhere && inInbox(document) ? Ownership::printed : Ownership::none;
}

QStringList InboxOwner::waiting() const
{
    QFileInfoList found;
    for (const QString& folder : _folders)
        found += QDir(folder).entryInfoList({u"*.pdf"_s}, QDir::Files | QDir::NoSymLinks | QDir::CaseSensitive);
    std::stable_sort(found.begin(), found.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime first = a.lastModified();
        const QDateTime second = b.lastModified();
        // Equal times fall back to the name, so the order within a folder does not depend on the
        // listing.
        return first != second ? first < second : a.fileName() < b.fileName();
    });
    QStringList documents;
    for (const QFileInfo& file : found)
    {
        // Empty if the file vanished after the listing; two inbox entries that resolve to one
        // folder yield the same path twice.
        const QString document = file.canonicalFilePath();
        if (!file.fileName().startsWith(u'.') && !document.isEmpty() && !_dealtWith.contains(document) &&
            !documents.contains(document))
            documents.append(document);
    }
    return documents;
}

void InboxOwner::_delete(const QString& document, Ownership ownership)
{
    if (ownership == Ownership::none || document.isEmpty())
        return;
    // A failed remove counts as an error only while the file still exists; someone else may have
    // deleted it first.
    if (ownership == Ownership::fetched ? !JobResend::removeKeptDocument(document)
                                        : (!QFile::remove(document) && QFileInfo::exists(document)))
        Log::d(u"could not delete the document "_s + document);
}

void InboxOwner::_dealtWithIfStill(const QString& document)
{
    if (inInbox(document) && QFileInfo::exists(document))
        _dealtWith.insert(document);
}

void InboxOwner::jobOver(const QString& document, Ownership ownership)
{
    // Deletion comes first: a path is remembered only if its file survived, so a new print under
    // the same name is taken up.
    _delete(document, ownership);
    _dealtWithIfStill(document);
}

void InboxOwner::leave(const QString& document, Ownership ownership)
{
    programEnds(document, ownership);
    _dealtWithIfStill(document);
}

void InboxOwner::programEnds(const QString& document, Ownership ownership)
{
    if (ownership == Ownership::fetched)
        _delete(document, ownership);
}

void InboxOwner::removeLeftOvers(const QString& temporaryFolder)
{
    JobResend::removeLeftOvers(temporaryFolder);
    UpdateDownload::removeLeftOvers(temporaryFolder);
}
