#pragma once

#include "providers/api_account.h"
#include "ui/app_context.h"
#include "ui/job_draft.h"

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <memory>
#include <optional>

class Clock;
class JobDocumentsPanel;
class QHBoxLayout;
class QTemporaryDir;
class QTimer;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class RecipientsForm;
class SmallPreview;

// The tab on which a fax job is put together from the input document and submitted: the account (when
// there are several), the title, the send time ("sofort" or a picked time), the recipients, and the
// document beside them. Without a usable default account it shows only the hint to configure one.
//
// The tab makes its recipients form and its document preview once and keeps them, so every entry
// survives switching to the other tab and back, and a change of the configuration. What the user has
// entered is kept in the app's job draft as well, so that a tab built anew (the main screen is rebuilt
// when the default account is lost and regained) takes the job up where it was. A document that cannot
// be opened is not sent; a missing one is reported as soon as the tab opens. After a successful
// submission it clears the draft and the input document; the main screen then removes the tab.
class CreateJobTab : public QWidget
{
    Q_OBJECT

public:
    using DeliveryOption = JobDraft::DeliveryOption;

    CreateJobTab(AppContext app, QString pdfPath, QWidget* parent = nullptr);
    ~CreateJobTab() override;

    const QString& pdfPath() const { return _pdfPath; }

    // The source of "now" for the pickers and the send time (the system clock unless replaced).
    void setClock(std::shared_ptr<const Clock> clock);

    const ApiAccountPtr& selectedAccount() const { return _draft->selectedAccount; }
    const std::optional<QDateTime>& sendTime() const { return _draft->sendTime; }
    DeliveryOption deliveryOption() const { return _draft->deliveryOption; }
    bool busy() const { return _busy; }
    RecipientsForm* recipientsForm() const { return _recipients; }
    JobDocumentsPanel* documentsPanel() const { return _documents; }
    SmallPreview* preview() const { return _preview; }
    // Adds the PDF at `path` to the job's documents (a file dropped on the window, a print job moved
    // here); a file that cannot be opened is refused with its reason. True when it was added.
    QCoro::Task<bool> addDocument(QString path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void _refresh();
    QWidget* _buildForm();
    QWidget* _buildJobDataForm(QWidget* parent);
    void _showAccounts();
    void _showDeliveryOptions();
    void _accountChosen(int index);
    void _deliveryOptionChosen(int index);
    void _setBusy(bool busy);
    void _updateSubmitButton();
    QString _accountKey() const;
    QDateTime _now() const;

    void _keepRecipients();
    void _restoreDelivery(DeliveryOption earlier);
    void _showCostCenter();
    // The preview is made anew, a moment after the documents or the cover changed.
    void _schedulePreview();
    QCoro::Task<void> _rebuildPreview();
    // The cover's file for the job as it stands, sent at `date`; made on a worker.
    QCoro::Task<std::optional<QString>> _makeCover(QDateTime date);

    QCoro::Task<void> _showDatePicker(DeliveryOption earlier);
    QCoro::Task<void> _reportMissingDocument();
    QCoro::Task<void> _submit();
    QCoro::Task<void> _reportFailure(std::exception_ptr failure, QString failureText);

    AppContext _app;
    QString _pdfPath;
    std::shared_ptr<const Clock> _clock;

    // The job's state: the app's draft, or one of the tab's own when the app has none.
    std::unique_ptr<JobDraft> _ownDraft;
    JobDraft* _draft = nullptr;
    bool _busy = false;

    QStackedLayout* _pages = nullptr;
    QLabel* _missingAccount = nullptr;
    QWidget* _form = nullptr;
    QWidget* _accountRow = nullptr;
    QLabel* _accountGone = nullptr;
    QComboBox* _accountField = nullptr;
    QLineEdit* _titleField = nullptr;
    QComboBox* _deliveryField = nullptr;
    RecipientsForm* _recipients = nullptr;
    SmallPreview* _preview = nullptr;
    QHBoxLayout* _columns = nullptr;
    JobDocumentsPanel* _documents = nullptr;
    QLineEdit* _costCenterField = nullptr;
    QTimer* _previewTimer = nullptr;
    // The cover pages made for the preview and the submission; each has a name of its own, so that no
    // file a preview still reads is written over.
    std::unique_ptr<QTemporaryDir> _coverFolder;
    int _covers = 0;
    int _previewBuilds = 0;
    QPushButton* _submitButton = nullptr;
};
