/*
 * Exercises coroutine helpers: awaitDialog turns the end of a dialog into a result code, captured
 * turns a task's value or exception into an Outcome, and runDetached starts a task that nobody
 * awaits. Small coroutines supply answers and failures at chosen moments, and a screen object
 * combines captured with a guarded pointer to survive its own deletion during an await. Detached
 * coroutines write into locals of the test function, so the tests poll those locals before they
 * return.
 */
#include "task_helpers.h"
#include "ui/async.h"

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
// Waits first, so the exception is thrown from the event loop, after the caller already holds the
// task.
QCoro::Task<void> failLater()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw Exception(u"kaputt"_s);
}

// Answers or fails the way the row says, after a turn of the event loop or before it has begun.
QCoro::Task<QString> reply(QString kind)
{
    // A QCoro task starts running when it is called, so this exception is already stored in the
    // task before captured receives it.
    if (kind == u"at once")
        throw FormatException(u"kein JSON"_s);
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (kind == u"answer")
        co_return u"Kanzlei Berger"_s;
    if (kind == u"own")
        throw Exception(u"Verbindung abgebrochen"_s);
    if (kind == u"standard")
        throw std::runtime_error("zu lang");
    // Reached by any other kind, such as "other" in the table below; an int carries no message
    // text to read.
    throw 42;
}

// A screen that loads something and shows the outcome only while it still exists.
class LoadingScreen : public QObject
{
public:
    QString shown;

    // The result goes through a pointer to a string outside the screen, so it can still be written
    // once the screen is deleted.
    QCoro::Task<void> load(QCoro::Task<QString> request, QString* seen)
    {
        // Must be taken before the await. It lives in the coroutine frame, not in the screen, and
        // turns null when the screen is destroyed.
        QPointer<LoadingScreen> self(this);
        // A failure arrives here as a value instead of an exception, so the check of self below
        // runs on both paths.
        const Outcome<QString> answer = co_await captured(std::move(request));
        if (!self)
        {
            *seen = u"gone"_s;
            co_return;
        }
        shown = answer ? *answer : answer.failureText();
        *seen = u"shown"_s;
    }
};
} // namespace

// A slot with a partner named _data runs once per row of that table, the others run once.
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
        // The raw pointer would dangle after the deletion; this one turns null and can be polled.
        QPointer<QDialog> guard(dialog);

        std::optional<int> result;
        // The lambda takes parameters instead of captures: parameters are copied into the
        // coroutine frame, while captures would die with the temporary lambda at the end of this
        // statement.
        runDetached([](QDialog* d, std::optional<int>* out) -> QCoro::Task<void> {
            *out = co_await awaitDialog(d);
        }(dialog, &result));

        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        QTest::mouseClick(buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, accept ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // The deletion may come later than the result, so it gets a wait of its own.
        QTRY_VERIFY(guard.isNull());
    }

    // A dialog whose window goes away while it is open ends as rejected: the awaiting code resumes (and
    // its frame is freed) instead of waiting for ever.
    void dialogDeletedWithItsWindowEndsRejected()
    {
        auto window = std::make_unique<QWidget>();
        window->show();
        auto* dialog = new QDialog(window.get());
        std::optional<int> result;
        runDetached([](QDialog* d, std::optional<int>* out) -> QCoro::Task<void> {
            *out = co_await awaitDialog(d);
        }(dialog, &result));
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        // Deletes the dialog too, as a child of the window, without any button having been
        // pressed.
        window.reset();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, int(QDialog::Rejected));
    }

    void capturedValue()
    {
        const Outcome<QString> answer = TestSupport::awaitTask(captured(reply(u"answer"_s)));
        QVERIFY(answer);
        QCOMPARE(*answer, u"Kanzlei Berger"_s);
        QVERIFY(!answer.failure());
        QVERIFY(answer.failureText().isEmpty());
    }

    void capturedFailure_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("own failure") << u"own"_s << u"Exception: Verbindung abgebrochen"_s;
        QTest::newRow("before the first await") << u"at once"_s << u"FormatException: kein JSON"_s;
        QTest::newRow("standard exception") << u"standard"_s << u"zu lang"_s;
        QTest::newRow("not an exception") << u"other"_s << u"Unbekannter Fehler"_s;
    }
    void capturedFailure()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        // The failure stays in the outcome: awaiting the capture itself does not fail.
        const Outcome<QString> answer = TestSupport::awaitTask(captured(reply(kind)));
        QVERIFY(!answer);
        QVERIFY(answer.failure());
        QCOMPARE(answer.failureText(), text);
    }

    void capturedVoidTask()
    {
        // A void task has no value to compare, so success shows only in the conversion to true and
        // the empty text.
        const Outcome<void> done = TestSupport::awaitTask(captured(QCoro::sleepFor(std::chrono::milliseconds(1))));
        QVERIFY(done);
        QVERIFY(done.failureText().isEmpty());
        const Outcome<void> failed = TestSupport::awaitTask(captured(failLater()));
        QVERIFY(!failed);
        QCOMPARE(failed.failureText(), u"Exception: kaputt"_s);
        QCOMPARE(errorText(failed.failure()), u"Exception: kaputt"_s);
    }

    void objectGoneAfterTheAwait_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("seen");
        QTest::addColumn<QString>("shown");
        QTest::newRow("answer, still there") << u"answer"_s << false << u"shown"_s << u"Kanzlei Berger"_s;
        QTest::newRow("failure, still there")
            << u"own"_s << false << u"shown"_s << u"Exception: Verbindung abgebrochen"_s;
        // The empty last column is a filler: once the screen is deleted, its text is not compared.
        QTest::newRow("answer, gone") << u"answer"_s << true << u"gone"_s << QString();
        QTest::newRow("failure, gone") << u"own"_s << true << u"gone"_s << QString();
    }
    void objectGoneAfterTheAwait()
    {
        QFETCH(QString, kind);
        QFETCH(bool, deleted);
        QFETCH(QString, seen);
        QFETCH(QString, shown);
        auto* screen = new LoadingScreen;
        QPointer<LoadingScreen> guard(screen);
        QString reached;
        QStringList escaped;
        runDetached(screen->load(reply(kind), &reached),
                    [&](std::exception_ptr error) { escaped << errorText(error); });
        // The reply sleeps first, so load is suspended at its await here. That makes the deletion
        // below fall in the middle of the await.
        QVERIFY(reached.isEmpty());
        if (deleted)
            delete screen;
        // The caller resumes either way, and nothing leaves it.
        QTRY_COMPARE(reached, seen);
        QCOMPARE(escaped, QStringList());
        // The screen is there unless the test deleted it, and then shows what it was given.
        QCOMPARE(guard.isNull(), deleted);
        if (!deleted)
            QCOMPARE(guard->shown, shown);
        // Deletes nothing when the test has already deleted the screen, because the guard is null
        // then.
        delete guard.data();
    }

    void detachedFailureIsReported()
    {
        QString reported;
        // The handler receives the exception only after the sleep, so the string it refers to must
        // live until the wait below has seen the text.
        runDetached(failLater(), [&](std::exception_ptr error) { reported = errorText(error); });
        QTRY_COMPARE(reported, u"Exception: kaputt"_s);
    }
};

// The generated main creates a QApplication when Qt Widgets is in use, which the dialogs need.
QTEST_MAIN(TestAsync)
#include "tst_async.moc"
