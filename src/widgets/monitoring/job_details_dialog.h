#pragma once

#include "ui/app_context.h"
#include "vezOre/client_factory.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/types.h"
#include "widgets/kit/overlay_dialog.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>

class JobRecipientList;
class PeriodicReread;
class PreviewDocument;
class QLabel;
class QPushButton;
class QWidget;

// One job of the overview: title, send time, status or error, the buttons to hold, resume or cancel it,
// to view its document, to save its send report and to open it on the web portal, and its recipients with
// their results.
namespace JobDetailsDialog {
// Opens the dialog over `context` and completes once it has closed. A state change that succeeds is
// written into `job` itself, which the overview holds, so the overview shows the new status afterwards.
QCoro::Task<void> show(AppContext app, QWidget* context, std::shared_ptr<FaxJob> job, AccountClient client);
} // namespace JobDetailsDialog

// The dialog itself, four fifths of the window wide and high; "Schließen" or a click beside it closes it.
// Its document opens on the preview screen of the window's navigator: while that screen is shown the
// dialog steps aside (hidden, so that the screen can be used), and it comes back when the screen is gone.
class JobDetails : public OverlayDialog
{
    Q_OBJECT

public:
    static constexpr double sizeFraction = 0.8;

    JobDetails(AppContext app, QWidget* parent, std::shared_ptr<FaxJob> job, AccountClient client);

    JobRecipientList* recipientList() const { return _recipients; }
    // Reads the job and its recipients in view again every 30 seconds until the job is final.
    PeriodicReread* statusReread() const { return _statusReread; }
    // "Fehlgeschlagene erneut senden": shown while a recipient's delivery is over without success.
    QPushButton* resendButton() const { return _resend; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows the job's status in the status row and the state buttons that status allows.
    void _layOut();
    QCoro::Task<void> _changeJobState(JobState state);
    // After a state change the keyboard stays on the button that was pressed; when that one has gone, on the
    // button that took its place (hold and resume), else on the next button of the row that can be pressed.
    void _keepFocusAfter(QPushButton* pressed);
    QCoro::Task<void> _showPreview();
    void _openPreviewScreen(std::shared_ptr<PreviewDocument> document);
    void _openPortal();
    void _showResend();
    // Asks where to save the send report, makes it (the PDF is drawn on a worker) and offers to open it.
    QCoro::Task<void> _saveReport();
    QCoro::Task<void> _rereadJob();

    AppContext _app;
    std::shared_ptr<FaxJob> _job;
    // The account the job was read with, and its client.
    ApiAccountPtr _account;
    std::shared_ptr<const Client> _client;
    // Where the job list held the job when it was read last: the re-read starts there.
    int _listOffset = 0;
    QLabel* _statusLabel;
    QLabel* _statusText;
    QWidget* _stateRow;
    QPushButton* _resume;
    QPushButton* _hold;
    QPushButton* _cancel;
    QPushButton* _preview;
    QPushButton* _report;
    QPushButton* _portal;
    QPushButton* _resend;
    JobRecipientList* _recipients;
    // The preview screen while it is shown over the window.
    QPointer<QWidget> _previewScreen;
    bool _closed = false;
    PeriodicReread* _statusReread;
    // Counts the state changes made here, so that a read that set out before one does not undo it.
    quint64 _stateChanges = 0;
};
