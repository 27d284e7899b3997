// PDFs that keep QtPdf busy for good: the document fails at its worker's deadline and the UI never waits
// for the worker. Run one case per process (see CMakeLists.txt): the stuck worker keeps QtPdf's lock.
#include "ui/routes.h"
#include "widgets/preview/preview_document.h"

#include "preview_window.h"
#include "test_pdfs.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
constexpr auto shortDeadline = 300ms;
// The page's render never ends (the document draws itself for ever); its deadline leaves the busy page in
// view long enough to be seen by a test polling on a loaded machine.
constexpr auto renderDeadline = 2000ms;
const QString timedOut = u"Das Dokument konnte nicht geöffnet werden. (Zeitüberschreitung)"_s;

// The full window over an empty first screen, on `document`.
struct FullWindow
{
    QWidget window;
    Navigator* navigator = new Navigator(&window);
    AppContext app;

    explicit FullWindow(std::shared_ptr<PreviewDocument> document)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(navigator);
        app.navigator = navigator;
        PreviewScreen::registerRoute(app);
        navigator->setHome(new QWidget);
        window.resize(850, 640);
        window.show();
        navigator->pushNamed(Routes::preview(), Routes::previewArguments(std::move(document), 1));
    }

    PreviewScreen* screen() const { return qobject_cast<PreviewScreen*>(navigator->currentWidget()); }
    QString failureText() const { return screen()->pageView()->findChild<QLabel*>(u"previewFailure"_s)->text(); }
    QString indicator() const { return screen()->findChild<QLineEdit*>(u"pageIndicator"_s)->text(); }
};
} // namespace

class TestPreviewDeadline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A page tree that lists itself (a job's document from the service): opening fails at the deadline with
    // its reason, waiting for it and renders end, and releasing the document returns at once.
    void openingThatNeverEnds()
    {
        auto document = PreviewDocument::openBytes(TestPdfs::withSelfListingPageTree(), shortDeadline);
        QSignalSpy destroyed(document.get(), &QObject::destroyed);
        QSignalSpy failed(document.get(), &PreviewDocument::failed);
        {
            FullWindow window(document);
            QTRY_COMPARE(window.failureText(), timedOut);
            QCOMPARE(window.indicator(), u"1/0"_s);
        }
        QCOMPARE(document->state(), PreviewDocument::State::Failed);
        QCOMPARE(document->failureReason(), u"Zeitüberschreitung"_s);
        QCOMPARE(document->failureMessage(), timedOut);
        QCOMPARE(failed.count(), 1);
        QCoro::waitFor(document->waitUntilOpened());
        QVERIFY(!QCoro::waitFor(document->renderPage(1)).has_value());
        document.reset();
        QCOMPARE(destroyed.count(), 1);
    }

    // A page QtPdf never finishes rendering, in a document that opens: at the render's deadline the page
    // gives way to the failure text, and the page count to 0.
    void renderThatNeverEnds()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"endlos.pdf"_s);
        QVERIFY(TestPdfs::writeFile(path, TestPdfs::withPageDrawingItselfForEver()));
        auto document = PreviewDocument::openFile(path, renderDeadline);
        QSignalSpy destroyed(document.get(), &QObject::destroyed);
        {
            FullWindow window(document);
            QTRY_COMPARE(window.indicator(), u"1/1"_s);
            QVERIFY(window.screen()->pageView()->isBusy());
            QTRY_COMPARE_WITH_TIMEOUT(window.failureText(), timedOut, 20000);
            QCOMPARE(window.screen()->pageView()->display(), PdfPageView::Display::Failed);
            QVERIFY(!window.screen()->pageView()->isBusy());
            QCOMPARE(window.indicator(), u"1/0"_s);
        }
        QCOMPARE(document->failureReason(), u"Zeitüberschreitung"_s);
        document.reset();
        QCOMPARE(destroyed.count(), 1);
    }
};

QTEST_MAIN(TestPreviewDeadline)
#include "tst_preview_deadline.moc"
