/*
 * Shows a modal waiting dialog that closes through finish(), which LoadingDialogGuard calls once.
 * showLoadingDialog() opens it and hands the guard to the caller, whose scope then decides how
 * long it stays.
 */
#include "widgets/kit/loading_dialog.h"

#include "widgets/kit/labels.h"
#include "widgets/kit/progress_spinner.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

LoadingDialog::LoadingDialog(QWidget* parent, const QString& text)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("loadingDialog"));
    setModal(true);
    // Without end, as nothing tells how long the operation takes.
    auto* progress = new ProgressSpinner(this);
    progress->setObjectName(QStringLiteral("loadingProgress"));
    auto* label = plainLabel(text, this);
    label->setObjectName(QStringLiteral("loadingText"));
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(progress, 0, Qt::AlignHCenter);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    if (const QWidget* window = parent ? parent->window() : nullptr)
    {
        // The size must be settled before centring: a 200 × 100 dialog is moved up and left by
        // (99, 49) from the window's centre.
        adjustSize();
        move(window->geometry().center() - rect().center());
    }
}

void LoadingDialog::finish()
{
    // Set before done(), because closeEvent() refuses a close while the flag is false.
    _finishing = true;
    done(QDialog::Accepted);
}

void LoadingDialog::closeEvent(QCloseEvent* event)
{
    if (_finishing)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void LoadingDialogGuard::close()
{
    if (LoadingDialog* dialog = _dialog.data())
    {
        // Cleared first, so a nested close() during finish() finds nothing left to do.
        _dialog = nullptr;
        dialog->finish();
        dialog->deleteLater();
    }
}

LoadingDialogGuard showLoadingDialog(QWidget* context, const QString& text)
{
    auto* dialog = new LoadingDialog(context, text);
    dialog->open();
    return LoadingDialogGuard(dialog);
}
