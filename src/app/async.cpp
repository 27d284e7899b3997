/*
 * Bridges a dialog's finished signal to a coroutine.
 */
#include "app/async.h"

#include <QCoroSignal>
#include <QDialog>
#include <QPointer>

QCoro::Task<int> awaitDialog(QDialog* dialog)
{
    Q_ASSERT(!dialog->testAttribute(Qt::WA_DeleteOnClose));
    // Reads null once the dialog is destroyed, even by another handler of finished.
    QPointer<QDialog> guard(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (guard)
        guard->deleteLater();
    co_return result;
}
