#include "app/async.h"
#include "task_helpers.h"

#include <QCoroTimer>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
QCoro::Task<void> failLater()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw Exception(u"kaputt"_s);
}
} // namespace

class TestAsync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dialogIsAwaitedAndDeletedAfterwards_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("rejected") << false;
    }
    void dialogIsAwaitedAndDeletedAfterwards()
    {
        QFETCH(bool, accept);
        QWidget window;
        window.show();
        auto* dialog = new QDialog(&window);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
        (new QVBoxLayout(dialog))->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        QPointer<QDialog> guard(dialog);

        std::optional<int> result;
        runDetached([](QDialog* d, std::optional<int>* out) -> QCoro::Task<void> {
            *out = co_await awaitDialog(d);
        }(dialog, &result));

        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        QTest::mouseClick(buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, accept ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QTRY_VERIFY(guard.isNull());
    }

    void detachedFailureIsReported()
    {
        QString reported;
        runDetached(failLater(), [&](std::exception_ptr error) { reported = errorText(error); });
        QTRY_COMPARE(reported, u"Exception: kaputt"_s);
    }
};

QTEST_MAIN(TestAsync)
#include "tst_async.moc"
