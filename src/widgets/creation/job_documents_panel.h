#pragma once

#include "ui/app_context.h"
#include "ui/job_draft.h"

#include <QCoroTask>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QToolButton;

// The documents of the job being put together and its cover page, on "Versenden": the list
// "Dokumente" (the printed document first, then those added: "Dokument hinzufügen…", a file dropped on
// the window, a print job moved here), each with its name and page count, moved up and down (buttons,
// Alt+Up/Alt+Down) and removed; below it the total ("3 Dokumente, 7 Seiten"). A document that cannot be
// opened as a PDF is refused when it is added, with the reason; nothing in the list is lost. Then the check
// box "Deckblatt" with "Betreff" and "Nachricht", shown while it is ticked. What is entered lives in the
// job draft.
class JobDocumentsPanel : public QWidget
{
    Q_OBJECT

public:
    JobDocumentsPanel(AppContext app, JobDraft* draft, QWidget* parent = nullptr);

    // Checks the PDF at `path` and adds it at the end of the list; a refusal is told over the window.
    // True when it was added.
    QCoro::Task<bool> addDocument(QString path);
    // "1 Dokument, 3 Seiten", "3 Dokumente, 7 Seiten" (pages not yet counted are left out).
    static QString totalText(int documents, int pages);
    void setBusy(bool busy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The list of documents changed (added, moved, removed).
    void documentsChanged();
    // A document's pages have been counted.
    void pagesCounted();
    // The cover was ticked or unticked, or its subject or message changed.
    void coverChanged();

private:
    void _show();
    void _move(int by);
    void _remove();
    QCoro::Task<void> _chooseDocument();
    QCoro::Task<void> _countFirstPages();

    AppContext _app;
    JobDraft* _draft;
    QListWidget* _list;
    QToolButton* _up;
    QToolButton* _down;
    QToolButton* _removeButton;
    QToolButton* _add;
    QLabel* _total;
    QCheckBox* _cover;
    QWidget* _coverFields;
    QLineEdit* _subject;
    QPlainTextEdit* _message;
};
