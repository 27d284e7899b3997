/*
 * Shows an error message with optional details in a frameless popup that is sized and centred to
 * fit the window it belongs to. The constructor builds the text inside a scroll area, so a long
 * message scrolls while the title and the OK button stay in view. showErrorDialog is the awaitable
 * way in: it creates the dialog and completes when awaitDialog does.
 */
#include "widgets/error_dialog.h"

#include "app/async.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

ErrorDialog::ErrorDialog(QWidget* parent, const QString& message, const std::optional<QString>& details)
    // A popup closes when the user clicks beside it, which is how this dialog is dismissed as well.
    : QDialog(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("errorDialog"));
    // Without a window frame the popup needs its own edge to stand out from the window behind it.
    setAttribute(Qt::WA_StyledBackground);
    // The selector uses the object name set above, so the border applies to this dialog and not to
    // the widgets inside it.
    setStyleSheet(
        QStringLiteral("QDialog#errorDialog { background: white; border: 1px solid #BDBDBD; border-radius: 6px; }"));
    setWindowTitle(QStringLiteral("Fehler"));
    setModal(true);

    auto* title = new QLabel(QStringLiteral("Fehler"), this);
    title->setObjectName(QStringLiteral("errorTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    auto* messageLabel = new QLabel(message, content);
    messageLabel->setObjectName(QStringLiteral("errorMessage"));
    messageLabel->setWordWrap(true);
    messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contentLayout->addWidget(messageLabel);
    // Only a missing value leaves the details out; an empty string still gets its label and
    // spacing.
    if (details)
    {
        contentLayout->addSpacing(12);
        auto* detailsLabel = new QLabel(*details, content);
        detailsLabel->setObjectName(QStringLiteral("errorDetails"));
        detailsLabel->setWordWrap(true);
        detailsLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
        detailsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont small = detailsLabel->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        detailsLabel->setFont(small);
        contentLayout->addWidget(detailsLabel);
        contentLayout->addSpacing(12);
    }

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("errorContent"));
    // The scroll area takes ownership of the content, which was created without a parent.
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("errorOk"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);

    // As wide as a readable line allows, never taller than the window it belongs to.
    const QWidget* window = parent ? parent->window() : nullptr;
    // A window of 500 by 400 gives a width of 460 and a height limit of 360; without a window both
    // fall back to fixed values.
    const int maximumHeight = window ? window->height() - 40 : 600;
    const int width = window ? qMin(560, window->width() - 40) : 560;
    // The 48 are the left and right layout margins of 24 each. Room for the scroll bar is kept
    // even when it is hidden, so its appearance does not force sideways scrolling. The width must
    // be fixed before sizeHint is asked below, because the height of wrapped text depends on it.
    content->setFixedWidth(width - 48 - scroll->verticalScrollBar()->sizeHint().width());
    resize(width, qMin(maximumHeight, sizeHint().height()));
    setMaximumHeight(maximumHeight);
    // Comes after the resize, since rect() must already have the final size for the centres to
    // meet.
    if (window)
        move(window->geometry().center() - rect().center());
}

QCoro::Task<void> showErrorDialog(QWidget* context, QString message, std::optional<QString> details)
{
    co_await awaitDialog(new ErrorDialog(context, message, details));
}
