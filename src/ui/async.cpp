#include "ui/async.h"

#include <QCoroFuture>
#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <memory>

QCoro::Task<int> awaitDialog(QDialog* dialog)
{
    Q_ASSERT(!dialog->testAttribute(Qt::WA_DeleteOnClose));
    QPointer<QDialog> guard(dialog);
    // The dialog ends with its result, or as rejected when it is deleted while open (its parent went away):
    // the awaiting coroutine resumes either way instead of waiting for ever.
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    const auto finish = [promise](int result) {
        if (promise->future().isFinished())
            return;
        promise->addResult(result);
        promise->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, finish);
    QObject::connect(dialog, &QObject::destroyed, [finish] { finish(QDialog::Rejected); });
    QFuture<int> ending = promise->future();
    dialog->open();
    const int result = co_await ending;
    if (guard)
        guard->deleteLater();
    co_return result;
}
