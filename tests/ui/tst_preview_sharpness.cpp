// Both previews draw each page from an image of at least the size it is shown at, and a page on screen at
// rest is rendered once for that size. Built twice: at the screen's scale factor 1, and at 1.25 (as
// tst_preview_sharpness_scaled), where the device pixels are 1.25 times the view's own.
#include "missing_piece.h"
#include "ui/routes.h"
#include "widgets/preview/preview_document.h"

#include "preview_window.h"
#include "test_pdfs.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
const QString samplePdf = QStringLiteral(BREVIMO_SAMPLE_PDF);

// The page's place on screen in device pixels, as the view draws it (whole pixels, then scaled).
QSize shownPixels(const PdfPageView* view, int page)
{
    const QRectF rect = view->pageRect(page);
    return (QSizeF(qRound(rect.width()), qRound(rect.height())) * view->devicePixelRatioF()).toSize();
}

// Once the page is shown, painting the view again and again renders nothing more, and the image drawn is at
// least as large as the page on screen.
void checkSharpAndIdle(PdfPageView* view, const PreviewDocument& document)
{
    waitUntilShown(view);
    QVERIFY(view->display() == PdfPageView::Display::Pages);
    const int page = view->currentPage();
    // The page at the size it is shown at, once the window's layout has come to rest (a screen pushed a
    // moment ago may still be laid out anew, which rightly asks for one more render at the new size).
    QSize settled;
    for (int look = 0; look < 10 && settled != shownPixels(view, page); ++look)
    {
        settled = shownPixels(view, page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        view->repaint();
        QTRY_VERIFY(!view->isRendering());
    }
    QCOMPARE(shownPixels(view, page), settled);
    const int renders = document.renderCount();
    for (int paint = 0; paint < 5; ++paint)
    {
        view->repaint();
        QTRY_VERIFY(!view->isRendering());
    }
    QCOMPARE(document.renderCount(), renders);
    const QSize shown = shownPixels(view, page);
    const QSize image = view->imageSize(page);
    QVERIFY2(image.width() >= shown.width() && image.height() >= shown.height(),
             qPrintable(u"image %1 x %2 for %3 x %4 on screen"_s.arg(image.width())
                            .arg(image.height())
                            .arg(shown.width())
                            .arg(shown.height())));
}
} // namespace

class TestPreviewSharpness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QVERIFY(TestPdfs::writeFile(_dir.filePath(u"riesig.pdf"_s), TestPdfs::withHugePage()));
#ifdef SCALE_FACTOR
        QCOMPARE(qApp->devicePixelRatio(), 1.25);
#endif
    }

    void fullWindow_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("page");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("fromSmallPreview");
        QTest::newRow("letter, start size") << samplePdf << 1 << QSize(850, 640) << false;
        QTest::newRow("letter page 2 from the small preview") << samplePdf << 2 << QSize(850, 640) << true;
        QTest::newRow("letter, 2560 x 1400") << samplePdf << 1 << QSize(2560, 1400) << true;
        QTest::newRow("reference manual page 1") << TestPdfs::referenceManual() << 1 << QSize(850, 640) << true;
    }

    // The full window, opened on a document that is still opening or (from the small preview) one that
    // has opened already and whose page the small preview has rendered at its own size.
    void fullWindow()
    {
        QFETCH(QString, file);
        QFETCH(int, page);
        QFETCH(QSize, window);
        QFETCH(bool, fromSmallPreview);
        if (file.isEmpty())
            SKIP_MISSING("Debian's r-doc-pdf reference manual is not installed (scripts/setup-deps installs it)");
        PreviewWindow shown(file, window);
        std::shared_ptr<PreviewDocument> document = PreviewDocument::openFile(file);
        if (fromSmallPreview)
        {
            document = shown.preview->document();
            waitUntilShown(shown.preview->pageView());
            if (page == 2)
            {
                shown.preview->pageView()->nextPage();
                waitUntilShown(shown.preview->pageView());
            }
        }
        shown.navigator->pushNamed(Routes::preview(), Routes::previewArguments(document, page));
        checkSharpAndIdle(shown.fullWindow()->pageView(), *document);
    }

    void smallPreview_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("window");
        // The window's size once the page has been shown at the first.
        QTest::addColumn<QSize>("grownTo");
        QTest::newRow("letter, start size") << samplePdf << QSize(850, 640) << QSize();
        QTest::newRow("letter, 2560 x 1400") << samplePdf << QSize(2560, 1400) << QSize();
        QTest::newRow("letter, made larger") << samplePdf << QSize(850, 640) << QSize(2560, 1400);
        // 28,800 pixels square at twice its size: rendered at the size shown instead.
        QTest::newRow("14,400 pt page, 2560 x 1400") << _dir.filePath(u"riesig.pdf"_s) << QSize(2560, 1400) << QSize();
    }

    void smallPreview()
    {
        QFETCH(QString, file);
        QFETCH(QSize, window);
        QFETCH(QSize, grownTo);
        PreviewWindow shown(file, window, true);
        if (grownTo.isValid())
        {
            waitUntilShown(shown.preview->pageView());
            shown.window.resize(grownTo);
        }
        checkSharpAndIdle(shown.preview->pageView(), *shown.preview->document());
        // Not larger than shown either.
        const QSize image = shown.preview->pageView()->imageSize(1);
        QCOMPARE(image, shownPixels(shown.preview->pageView(), 1));
    }

private:
    QTemporaryDir _dir;
};

#ifdef SCALE_FACTOR
int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", SCALE_FACTOR);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_DISABLE_KEYPAD_NAVIGATION
    TestPreviewSharpness test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#else
QTEST_MAIN(TestPreviewSharpness)
#endif
#include "tst_preview_sharpness.moc"
