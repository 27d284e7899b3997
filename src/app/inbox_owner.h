#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// What the program owns of the documents its windows show: print jobs in the inboxes (the folders where
// the printer side leaves them: the session's, and the one in the home folder where jobs printed without
// a session wait) and the documents it fetched itself for a window (a job's document to send again). It
// decides what is owned, takes up what waits, and is the only place that deletes such documents. An inbox
// counts as one whenever it exists, also when it was made after the program started; documents from
// elsewhere are never deleted.
class InboxOwner
{
public:
    // Where a document to open comes from.
    enum class Origin
    {
        // A path the user gave (command line): never deleted.
        elsewhere,
        // A request over the session bus: an inbox document when it lies in an inbox.
        request,
        // Taken up from an inbox.
        inbox,
        // Fetched by the program into a folder of its own for one window alone.
        fetched,
    };

    // What of a document is the program's.
    enum class Ownership
    {
        // Not the program's: it stays.
        none,
        // A print job in an inbox: deleted when its job is over.
        printed,
        // Fetched: deleted with its folder when its job is over or the program ends.
        fetched,
    };

    // The inboxes, the session's first; none while empty.
    void setFolders(const QStringList& folders);
    const QStringList& folders() const { return _folders; }

    // What of the document at the canonical path `document`, opened from `origin`, is the program's.
    Ownership ownershipOf(const QString& document, Origin origin) const;
    // Whether `document` (a canonical path) lies directly in one of the inboxes as they are now.
    bool inInbox(const QString& document) const;
    // The inboxes' waiting documents ("*.pdf" files, no hidden ones, no links) not dealt with yet, oldest
    // first, as canonical paths.
    QStringList waiting() const;

    // The job of `document` is over (submitted, or dropped by the user): what is the program's is deleted.
    // An inbox document that stays (not the program's, or not deletable) is not taken up again by this
    // process.
    void jobOver(const QString& document, Ownership ownership);
    // The window of `document` went before its job could be composed: the document stays for the next
    // start (a fetched one, a copy of the service's, goes all the same); this process does not take it up
    // again.
    void leave(const QString& document, Ownership ownership);
    // The program ends while the window of `document` is open: a fetched document goes, a printed one
    // stays for the next start.
    static void programEnds(const QString& document, Ownership ownership);

    // At start: the private folders of fetched documents and of update downloads that a process of the
    // program left behind when it was ended without clearing them (killed, crashed).
    static void removeLeftOvers(const QString& temporaryFolder);

private:
    static void _delete(const QString& document, Ownership ownership);
    // An inbox document that is still there is not taken up again by this process.
    void _dealtWithIfStill(const QString& document);

    QStringList _folders;
    // Inbox documents whose job is over though the file is still there.
    QSet<QString> _dealtWith;
};
