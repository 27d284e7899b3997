/*
 * Builds the dialog that reports a failure and ties it to running tasks. The constructor fills the
 * card inherited from OverlayDialog with a title, a scroll area and a button row, then sizes them
 * from the covered window. showErrorDialog() creates the dialog and waits for it, while
 * runShowingFailure() starts a task and reaches showErrorDialog() from the handler that receives
 * the task's exception.
 */
#include "widgets/kit/error_dialog.h"

#include "ui/async.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/theme.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

ErrorDialog::ErrorDialog(QWidget* parent, const QString& message, const std::optional<QString>& details)
    : OverlayDialog(parent, true)
{
    setObjectName(QStringLiteral("errorDialog"));
    setWindowTitle(QStringLiteral("Fehler"));

    auto* title = plainLabel(QStringLiteral("Fehler"), card());
    title->setObjectName(QStringLiteral("errorTitle"));
    Theme::useTitleFont(title);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    auto* messageLabel = plainLabel(message, content);
    messageLabel->setObjectName(QStringLiteral("errorMessage"));
    messageLabel->setWordWrap(true);
    messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contentLayout->addWidget(messageLabel);
    if (details)
    {
        contentLayout->addSpacing(12);
        auto* detailsLabel = plainLabel(*details, content);
        detailsLabel->setObjectName(QStringLiteral("errorDetails"));
        detailsLabel->setWordWrap(true);
        detailsLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
        detailsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        Theme::useSmallFont(detailsLabel);
        contentLayout->addWidget(detailsLabel);
        contentLayout->addSpacing(12);
    }

    auto* scroll = new QScrollArea(card());
    scroll->setObjectName(QStringLiteral("errorContent"));
    // The layout must already be set on the content here, or the scroll area would not show it.
    // From this call on the scroll area owns the content.
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    auto* buttons = new QDialogButtonBox(card());
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("errorOk"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(24, 20, 24, 12);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);

    // As wide as a readable line allows, never taller than the window it covers.
    const QWidget* window = coveredWindow();
    const int maximumHeight = window ? window->height() - 88 : 600;
    // A window 1000 pixels wide gives min(560, 912) = 560, one of 500 gives 412.
    const int width = window ? qMin(560, window->width() - 88) : 560;
    // The 48 are the card layout's left and right margins of 24. Taking off the scroll bar's width
    // as well keeps the text clear of the bar when it appears: 560 with a 16 pixel bar leaves 496.
    content->setFixedWidth(width - 48 - scroll->verticalScrollBar()->sizeHint().width());
    card()->setFixedWidth(width);
    card()->setMaximumHeight(maximumHeight);
}

QCoro::Task<void> showErrorDialog(QWidget* context, QString message, std::optional<QString> details)
{
    co_await awaitDialog(new ErrorDialog(context, message, details));
}

void runShowingFailure(QWidget* context, QCoro::Task<void> task, QString message)
{
    // The window as well: a screen that started the change may have been replaced because of it.
    const QPointer<QWidget> over(context);
    const QPointer<QWidget> window(context ? context->window() : nullptr);
    // The guarded pointers are captured, not the raw one, since the widgets may be gone when the
    // task fails. If both are null, the dialog opens without a parent.
    runDetached(std::move(task), [over, window, message](const std::exception_ptr& failure) {
        runDetached(showErrorDialog(over ? over.data() : window.data(), message, errorText(failure)));
    });
}
