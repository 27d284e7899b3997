#include "utils/bordered_pdf_page_renderer.h"

#include <QFile>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
struct PageSize
{
    QByteArray width;
    QByteArray height;
};

// The test pages, in this order, in one document, so that each row also shows that page numbers count
// from 1: portrait A4, landscape A4, an odd size, a page a few pixels large and one too thin to render.
const std::vector<PageSize> testPages = {
    {"595.2756", "841.8898"}, {"841.8898", "595.2756"}, {"100.7", "200.3"}, {"4.9", "5"}, {"0.4", "300"}};

// A PDF written by hand, so page sizes are exactly what the MediaBox says. Each page is filled edge to
// edge with yellow (so the corner pixels have a colour of their own), with a blue box and a red stroke at
// fractional positions for antialiased edges inside the page.
QByteArray handWrittenPdf(const std::vector<PageSize>& pages)
{
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    const auto addObject = [&](const QByteArray& body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray kids;
    for (size_t i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    addObject("<< /Type /Catalog /Pages 2 0 R >>");
    addObject("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    for (size_t i = 0; i < pages.size(); ++i)
    {
        const PageSize& page = pages[i];
        addObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + page.width + " " + page.height + "] /Contents " +
                  QByteArray::number(4 + 2 * i) + " 0 R >>");
        const QByteArray content = "0.95 0.85 0.2 rg 0 0 " + page.width + " " + page.height +
                                   " re f\n0.1 0.3 0.8 rg 0.3 0.7 2.35 3.1 re f\n"
                                   "0.8 0.1 0.1 RG 0.6 w 0.5 0.5 m " +
                                   page.width + " " + page.height + " l S\n";
        addObject("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The pixels of the outer 4-pixel band that keep their rendered colour.
bool isKeptCorner(int x, int y, int w, int h)
{
    return (x <= 1 && y <= 1) || (x == w - 1 && y <= 1) || (x <= 1 && y == h - 1) || (x == w - 1 && y == h - 1);
}
} // namespace

class TestBorderedPageRenderer : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QPdfDocument _pages;
    QPdfDocument _letter;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QFile file(_dir.filePath(u"pages.pdf"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(handWrittenPdf(testPages));
        file.close();
        QCOMPARE(_pages.load(file.fileName()), QPdfDocument::Error::None);
        QCOMPARE(_pages.pageCount(), int(testPages.size()));
        QCOMPARE(_letter.load(QStringLiteral(BREVIMO_SAMPLE_PDF)), QPdfDocument::Error::None);
        QVERIFY(_letter.pageCount() >= 2);
    }

    void framesRenderedPage_data()
    {
        QTest::addColumn<bool>("letter");
        QTest::addColumn<int>("pageNumber");
        QTest::addColumn<QSize>("size");
        // The size a view asked for (none: the page's own size).
        QTest::addColumn<QSize>("asked");
        // Twice the page size, cut: A4 is 1190.55 x 1683.78 pixels, so rounding would give 1191 x 1684.
        QTest::newRow("portrait A4") << false << 1 << QSize(1190, 1683) << QSize();
        QTest::newRow("landscape A4") << false << 2 << QSize(1683, 1190) << QSize();
        QTest::newRow("100.7 x 200.3 pt") << false << 3 << QSize(201, 400) << QSize();
        QTest::newRow("9 x 10 pixels") << false << 4 << QSize(9, 10) << QSize();
        QTest::newRow("letter, page 1") << true << 1 << QSize() << QSize();
        QTest::newRow("letter, page 2") << true << 2 << QSize() << QSize();
        // At the size a view shows the page at, the frame is drawn on that image as rendered.
        QTest::newRow("A4 at 300 x 424") << false << 1 << QSize(300, 424) << QSize(300, 424);
        QTest::newRow("odd size at 7 x 9") << false << 3 << QSize(7, 9) << QSize(7, 9);
    }

    // Every pixel of the outer 4-pixel band is the frame's grey except the nine corner pixels; those and
    // every inner pixel are exactly what a plain render of the page gives; the PNG holds the same pixels.
    void framesRenderedPage()
    {
        QFETCH(bool, letter);
        QFETCH(int, pageNumber);
        QFETCH(QSize, size);
        QFETCH(QSize, asked);
        QPdfDocument& document = letter ? _letter : _pages;
        if (!size.isValid())
        {
            const QSizeF points = document.pagePointSize(pageNumber - 1);
            size = QSize(int(points.width() * 2), int(points.height() * 2));
        }

        const std::optional<BorderedPageImage> page = borderedPdfPageRenderer(document, pageNumber, asked);
        QVERIFY(page);
        QCOMPARE(page->pageNumber, pageNumber);
        QCOMPARE(QSize(page->width, page->height), size);
        QCOMPARE(page->format, u"png"_s);
        QCOMPARE(page->quality, 100);
        QVERIFY(!page->id.isEmpty());

        QVERIFY(page->bytes.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage decoded = QImage::fromData(page->bytes, "png").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(decoded.size(), size);
        QCOMPARE(page->image.convertToFormat(QImage::Format_ARGB32), decoded);

        const QImage plain = document.render(pageNumber - 1, size).convertToFormat(QImage::Format_ARGB32);
        const int w = size.width();
        const int h = size.height();
        const QRgb grey = qRgba(150, 150, 150, 255);
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const bool band = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
                const QRgb expected = band && !isKeptCorner(x, y, w, h) ? grey : plain.pixel(x, y);
                if (decoded.pixel(x, y) != expected)
                    QFAIL(qPrintable(u"pixel (%1, %2) is #%3, expected #%4"_s.arg(x)
                                         .arg(y)
                                         .arg(decoded.pixel(x, y), 8, 16, QLatin1Char('0'))
                                         .arg(expected, 8, 16, QLatin1Char('0'))));
            }
        }
        // The kept corners really are the page's own colour, not grey, so the check above can tell them apart.
        if (!letter)
            QCOMPARE(decoded.pixel(0, 0), plain.pixel(w / 2, 1));
    }

    // Sides are cut, not rounded, and a page of absurd size is scaled down to the pixel budget with its
    // proportions.
    void imageSizes_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("A4") << QSizeF(595.2756, 841.8898) << QSize(1190, 1683);
        QTest::newRow("14,400 pt square") << QSizeF(14400, 14400) << QSize(6324, 6324);
        QTest::newRow("14,400 x 200 pt") << QSizeF(14400, 200) << QSize(28800, 400);
        QTest::newRow("14,400 x 2,000 pt") << QSizeF(14400, 2000) << QSize(16970, 2357);
        QTest::newRow("nothing") << QSizeF(0, 300) << QSize(0, 600);
    }

    void imageSizes()
    {
        QFETCH(QSizeF, points);
        QFETCH(QSize, pixels);
        QCOMPARE(borderedPageImageSize(points), pixels);
        QVERIFY(qint64(pixels.width()) * pixels.height() <= pagePixelBudget);
    }

    // The render makes no use of the UI thread: from a worker it gives the same pixels.
    void rendersInWorkerThread()
    {
        std::optional<BorderedPageImage> fromWorker;
        QThread* worker = QThread::create([&] { fromWorker = borderedPdfPageRenderer(_letter, 1); });
        worker->start();
        QVERIFY(worker->wait(30000));
        delete worker;
        const std::optional<BorderedPageImage> here = borderedPdfPageRenderer(_letter, 1);
        QVERIFY(fromWorker && here);
        QCOMPARE(fromWorker->image, here->image);
        QVERIFY(fromWorker->id != here->id);
    }

    void refusesWhatCannotBeRendered_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("pageNumber");
        QTest::newRow("page 0") << true << 0;
        QTest::newRow("past the last page") << true << int(testPages.size()) + 1;
        QTest::newRow("narrower than a pixel") << true << 5;
        QTest::newRow("document not loaded") << false << 1;
    }

    void refusesWhatCannotBeRendered()
    {
        QFETCH(bool, loaded);
        QFETCH(int, pageNumber);
        QPdfDocument unloaded;
        QVERIFY(!borderedPdfPageRenderer(loaded ? _pages : unloaded, pageNumber));
    }
};

QTEST_MAIN(TestBorderedPageRenderer)
#include "tst_bordered_page_renderer.moc"
