/*
 * Builds message and confirmation dialogs from one helper and waits for their result.
 * buildDialog() puts a text and a row of buttons on an overlay card, wiring the last button to
 * accept and the others to reject. The two public coroutines differ in the buttons they pass and
 * in whether they use the result.
 */
#include "widgets/kit/message_dialog.h"

#include "ui/async.h"
#include "widgets/kit/labels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The last button is the one that goes on; `defaultIndex` names the button that answers Enter and has the
// focus at first (the last one unless told otherwise).
OverlayDialog* buildDialog(QWidget* context, const QString& name, const QString& text, const QStringList& buttons,
                           qsizetype defaultIndex = -1)
{
    if (defaultIndex < 0)
        defaultIndex = buttons.size() - 1;
    auto* dialog = new OverlayDialog(context, true);
    dialog->setObjectName(name);
    auto* layout = new QVBoxLayout(dialog->card());
    layout->setContentsMargins(24, 24, 24, 12);
    layout->setSpacing(20);
    auto* label = plainLabel(text, dialog->card());
    label->setObjectName(QStringLiteral("messageText"));
    label->setWordWrap(true);
    QWidget* window = dialog->coveredWindow();
    // A window 500 pixels wide gives min(480, 380) = 380, so the card still fits inside it.
    label->setMinimumWidth(qMin(480, window ? window->width() - 120 : 480));
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (int index = 0; index < buttons.size(); ++index)
    {
        auto* button = new QPushButton(buttons[index], dialog->card());
        // With a single button, index 0 is also the last, so "OK" accepts.
        const bool last = index == buttons.size() - 1;
        button->setObjectName(last ? QStringLiteral("acceptButton") : QStringLiteral("rejectButton"));
        button->setAccessibleName(buttons[index]);
        button->setDefault(index == defaultIndex);
        // The default button also starts with the focus: Enter and Space press the focused button.
        if (index == defaultIndex)
            button->setFocus(Qt::OtherFocusReason);
        QObject::connect(button, &QPushButton::clicked, dialog, last ? &QDialog::accept : &QDialog::reject);
        row->addWidget(button);
    }
    layout->addLayout(row);
    return dialog;
}

} // namespace

QCoro::Task<void> showMessageDialog(QWidget* context, QString text)
{
    const QStringList buttons{QStringLiteral("OK")};
    co_await awaitDialog(buildDialog(context, QStringLiteral("messageDialog"), text, buttons));
}

QCoro::Task<bool> showConfirmationDialog(QWidget* context, QString text, QString cancelLabel, QString confirmLabel,
                                         ConfirmationDefault byDefault)
{
    const QStringList buttons{cancelLabel, confirmLabel};
    // The indices follow the order of the list above: 0 cancels, 1 confirms. Changing that order
    // would also swap which button accepts, as the helper goes by position.
    const qsizetype defaultIndex = byDefault == ConfirmationDefault::cancel ? 0 : 1;
    const int result =
        co_await awaitDialog(buildDialog(context, QStringLiteral("confirmationDialog"), text, buttons, defaultIndex));
    // The cancelling button and a click on the barrier both reject, so both give false here.
    co_return result == QDialog::Accepted;
}
