/*
 * Shows the PDF documents of a job with their page counts, and the cover page's switch, subject
 * and message, working directly on a JobDraft that it reaches through a plain pointer. A change to
 * the documents goes into the draft first; _show then rebuilds the list from it, and
 * documentsChanged tells listeners. Cover edits are written to the draft as they are typed and
 * announced by coverChanged. Opening a file and counting pages are coroutines, during which the
 * panel may be destroyed, so they check a QPointer before touching members again.
 */
#include "widgets/creation/job_documents_panel.h"

#include "sending/job_submission.h"
#include "ui/async.h"
#include "widgets/kit/error_dialog.h"
#include "widgets/kit/icons.h"
#include "widgets/kit/labelled_field.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/theme.h"
#include "widgets/preview/preview_document.h"

#include <QCheckBox>
#include <QCoroFuture>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {
// An empty value means that the pages are not known yet, which is different from a count of 0.
QString pagesText(const std::optional<int>& pages)
{
    if (!pages)
        return u"Seiten werden gezählt…"_s;
    return *pages == 1 ? u"1 Seite"_s : QString::number(*pages) % u" Seiten";
}

QToolButton* iconButton(const QString& name, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    // The button shows only a symbol or an icon, so the tooltip also serves as the name a screen
    // reader announces.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    return button;
}
} // namespace

JobDocumentsPanel::JobDocumentsPanel(AppContext app, JobDraft* draft, QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _draft(draft), _list(new QListWidget(this)),
      _up(iconButton(u"moveDocumentUp"_s, u"Nach oben (Alt+Pfeil nach oben)"_s, this)),
      _down(iconButton(u"moveDocumentDown"_s, u"Nach unten (Alt+Pfeil nach unten)"_s, this)),
      _removeButton(iconButton(u"removeDocument"_s, u"Dokument entfernen (Entf)"_s, this)),
      _add(iconButton(u"addDocument"_s, u"Dokument hinzufügen…"_s, this)), _total(plainLabel(QString(), this)),
      _cover(new QCheckBox(u"Deckblatt"_s, this)), _coverFields(new QWidget(this)),
      _subject(new QLineEdit(_coverFields)), _message(new QPlainTextEdit(_coverFields))
{
    setObjectName(u"jobDocuments"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(4);
    auto* title = plainLabel(u"Dokumente"_s, this);
    title->setObjectName(u"documentsHeading"_s);
    heading->addWidget(title);
    heading->addStretch();
    _total->setObjectName(u"documentsTotal"_s);
    _total->setStyleSheet(Theme::sheet(u"color: {secondaryText};"_s));
    heading->addWidget(_total);
    layout->addLayout(heading);

    _list->setObjectName(u"documentList"_s);
    _list->setAccessibleName(u"Dokumente"_s);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Three rows at most: the form has more to show.
    _list->setMaximumHeight(_list->fontMetrics().height() * 4 + 8);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(_list, 1);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    _up->setText(u"▲"_s);
    _down->setText(u"▼"_s);
    _removeButton->setIcon(Icons::remove(Theme::secondaryText()));
    _add->setText(u"+"_s);
    for (QToolButton* button : {_add, _up, _down, _removeButton})
        buttons->addWidget(button);
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addLayout(row);

    _cover->setObjectName(u"coverCheck"_s);
    _cover->setAccessibleName(u"Deckblatt"_s);
    // The widgets take their values from the draft before any signal is connected, so filling them
    // neither writes back to the draft nor emits coverChanged.
    _cover->setChecked(_draft->cover);
    layout->addWidget(_cover);
    auto* coverLayout = new QVBoxLayout(_coverFields);
    coverLayout->setContentsMargins(0, 0, 0, 0);
    coverLayout->setSpacing(4);
    _subject->setObjectName(u"coverSubject"_s);
    _subject->setText(_draft->coverSubject);
    coverLayout->addWidget(new LabelledField(u"Betreff"_s, _subject, _coverFields));
    _message->setObjectName(u"coverMessage"_s);
    _message->setPlainText(_draft->coverMessage);
    // Tab moves on to the next field instead of putting a tab character into the message.
    _message->setTabChangesFocus(true);
    _message->setMaximumHeight(_message->fontMetrics().height() * 4 + 12);
    coverLayout->addWidget(new LabelledField(u"Nachricht"_s, _message, _coverFields));
    // Set by hand, because the toggled handler that otherwise does this is not connected yet.
    _coverFields->setVisible(_draft->cover);
    layout->addWidget(_coverFields);

    // A slot cannot await, so the coroutine is started here and left to finish by itself.
    connect(_add, &QToolButton::clicked, this, [this] { runDetached(_chooseDocument()); });
    connect(_up, &QToolButton::clicked, this, [this] { _move(-1); });
    connect(_down, &QToolButton::clicked, this, [this] { _move(1); });
    connect(_removeButton, &QToolButton::clicked, this, &JobDocumentsPanel::_remove);
    connect(_list, &QListWidget::currentRowChanged, this, &JobDocumentsPanel::_show);
    // Alt+Up and Alt+Down move the current document, Del removes it (keys of the list itself).
    _list->installEventFilter(this);
    connect(_cover, &QCheckBox::toggled, this, [this](bool on) {
        _draft->cover = on;
        _coverFields->setVisible(on);
        Q_EMIT coverChanged();
    });
    connect(_subject, &QLineEdit::textChanged, this, [this](const QString& text) {
        _draft->coverSubject = text;
        Q_EMIT coverChanged();
    });
    connect(_message, &QPlainTextEdit::textChanged, this, [this] {
        _draft->coverMessage = _message->toPlainText();
        Q_EMIT coverChanged();
    });
    _show();
    runDetached(_countFirstPages());
}

// Returning true consumes the key, so that the list does not also move its own selection.
// Modifiers must match exactly: Alt+Shift+Up, for example, goes on to the list.
bool JobDocumentsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _list || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::AltModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down))
    {
        _move(key->key() == Qt::Key_Up ? -1 : 1);
        return true;
    }
    if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Delete)
    {
        _remove();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Here the page count is a plain number, so the text for uncounted pages never appears:
// totalText(2, 1) gives "2 Dokumente, 1 Seite".
QString JobDocumentsPanel::totalText(int documents, int pages)
{
    return (documents == 1 ? u"1 Dokument"_s : QString::number(documents) % u" Dokumente") % u", " % pagesText(pages);
}

void JobDocumentsPanel::setBusy(bool busy)
{
    for (QWidget* widget :
         std::initializer_list<QWidget*>{_list, _add, _up, _down, _removeButton, _cover, _coverFields})
        widget->setEnabled(!busy);
    // The loop has just enabled all buttons alike; _show switches off again those that do not
    // apply to the current row.
    if (!busy)
        _show();
}

void JobDocumentsPanel::_show()
{
    // Read before the list is cleared, which would lose it. The row number is kept, not the
    // document, so callers that move or append a document select its new row themselves.
    const int current = _list->currentRow();
    {
        // currentRowChanged is connected to this very method, so clearing and refilling without
        // the blocker would call it again halfway through.
        const QSignalBlocker blocker(_list);
        _list->clear();
        for (const JobDraft::Document& document : std::as_const(_draft->documents))
        {
            auto* item = new QListWidgetItem(QFileInfo(document.path).fileName() % u" – " % pagesText(document.pages));
            item->setToolTip(document.path);
            _list->addItem(item);
        }
        _list->setCurrentRow(std::clamp(current, 0, int(_list->count()) - 1));
    }
    const int row = _list->currentRow();
    // The first document is the printed one: it stays, and stays first.
    _up->setEnabled(row > 1);
    // With three documents, row 0 allows nothing, row 1 only down and remove, row 2 only up and
    // remove.
    _down->setEnabled(row > 0 && row + 1 < _list->count());
    _removeButton->setEnabled(row > 0);
    int pages = 0;
    for (const JobDraft::Document& document : std::as_const(_draft->documents))
        pages += document.pages.value_or(0);
    _total->setText(totalText(int(_draft->documents.size()), pages));
}

// The limits are checked here as well as on the buttons, because the keys of the list come
// straight to this method. From row 1, a move by -1 gives target 0 and is refused, which keeps the
// first document first.
void JobDocumentsPanel::_move(int by)
{
    const int row = _list->currentRow();
    const int target = row + by;
    if (row < 1 || target < 1 || target >= _draft->documents.size())
        return;
    _draft->documents.move(row, target);
    _list->setCurrentRow(target);
    _show();
    // The selection follows the moved document, so that repeated presses carry the same one
    // further.
    _list->setCurrentRow(target);
    Q_EMIT documentsChanged();
}

void JobDocumentsPanel::_remove()
{
    const int row = _list->currentRow();
    if (row < 1 || row >= _draft->documents.size())
        return;
    _draft->documents.removeAt(row);
    // The row number stays, so the next document becomes current; after removing row 2 of three,
    // the row is clamped to 1.
    _show();
    Q_EMIT documentsChanged();
}

QCoro::Task<void> JobDocumentsPanel::_chooseDocument()
{
    const QString path =
        _app.systemActions.chooseOpenFile(this, u"Dokument hinzufügen"_s, u"PDF-Dokumente (*.pdf *.PDF)"_s);
    // An empty path means that there is nothing to add. The result can be ignored, since
    // addDocument reports a refusal itself.
    if (!path.isEmpty())
        co_await addDocument(path);
}

// The path is taken by value, so that the coroutine holds its own copy while it is suspended.
QCoro::Task<bool> JobDocumentsPanel::addDocument(QString path)
{
    QPointer<JobDocumentsPanel> self(this);
    // Opened as the preview opens it: what the preview cannot show is not sent.
    const std::shared_ptr<PreviewDocument> document = PreviewDocument::openFile(path);
    co_await document->waitUntilOpened();
    if (!self)
        co_return false;
    if (document->state() != PreviewDocument::State::Loaded)
    {
        co_await showErrorDialog(this,
                                 u"Das Dokument „"_s % QFileInfo(path).fileName() % u"“ kann nicht hinzugefügt werden.",
                                 document->failureReason());
        co_return false;
    }
    // The page count is known from opening the file, so this entry needs no counting later.
    _draft->documents.append({path, document->pageCount()});
    _show();
    // _show kept the earlier row; selecting the last one makes the new document current and,
    // through currentRowChanged, updates the buttons.
    _list->setCurrentRow(int(_list->count()) - 1);
    Q_EMIT documentsChanged();
    co_return true;
}

QCoro::Task<void> JobDocumentsPanel::_countFirstPages()
{
    QPointer<JobDocumentsPanel> self(this);
    for (qsizetype i = 0; i < _draft->documents.size(); ++i)
    {
        if (_draft->documents.at(i).pages)
            continue;
        const QString path = _draft->documents.at(i).path;
        // Counting runs on a worker thread, which keeps the window responsive; the path is copied
        // because the list may change meanwhile.
        QFuture<std::optional<int>> counting = QtConcurrent::run(&JobSubmission::countPages, path);
        const std::optional<int> pages = co_await counting;
        if (!self)
            co_return;
        for (JobDraft::Document& document : _draft->documents)
        {
            // Found by path rather than by index, since documents may have been moved or removed
            // during the wait. A file listed twice gets both entries filled at once, and the
            // second is then skipped above.
            if (document.path == path && !document.pages)
                document.pages = pages;
        }
        _show();
        Q_EMIT pagesCounted();
    }
}
