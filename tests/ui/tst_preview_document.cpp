#include "utils/preview_document.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
const QString samplePdf = QStringLiteral(BREVIMO_SAMPLE_PDF);

// A three-page PDF with pages of different sizes and orientations, written by Qt's own PDF writer.
QByteArray writtenPdf()
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.drawText(100, 100, u"Seite 1"_s);
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.newPage();
        painter.drawText(100, 100, u"Seite 2"_s);
        writer.setPageSize(QPageSize(QSizeF(100, 250), QPageSize::Millimeter));
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.newPage();
        painter.fillRect(QRect(0, 0, 500, 500), Qt::blue);
    }
    return bytes;
}

// A PDF that the standard security handler protects with a user password: its /U entry matches no
// password, so not even the empty one opens it.
QByteArray passwordProtectedPdf()
{
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    const auto addObject = [&](const QByteArray& body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    addObject("<< /Type /Catalog /Pages 2 0 R >>");
    addObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    addObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    const QByteArray hash = QByteArray(32, '\x5a').toHex();
    addObject("<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 /O <" + hash + "> /U <" + hash + "> >>");
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    const QByteArray id = QByteArray(16, '\x11').toHex();
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R /Encrypt 4 0 R /ID [<" + id +
           "> <" + id + ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A well-formed PDF whose page tree holds no page.
QByteArray pdfWithoutPages()
{
    QByteArray pdf = "%PDF-1.4\n";
    const qsizetype catalog = pdf.size();
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const qsizetype pages = pdf.size();
    pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 3\n0000000000 65535 f \n" + QByteArray::number(catalog).rightJustified(10, '0') + " 00000 n \n" +
           QByteArray::number(pages).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The page sizes as QtPdf itself reports them for the same file.
QList<QSizeF> qtPdfPageSizes(const QString& path)
{
    QPdfDocument document;
    document.load(path);
    QList<QSizeF> sizes;
    for (int index = 0; index < document.pageCount(); ++index)
        sizes.append(document.pagePointSize(index));
    return sizes;
}

std::shared_ptr<PreviewDocument> openedDocument(std::shared_ptr<PreviewDocument> document)
{
    QCoro::waitFor(document->waitUntilOpened());
    return document;
}
} // namespace

class TestPreviewDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QVERIFY(QFile::exists(samplePdf));
        QFile written(_dir.filePath(u"geschrieben.pdf"_s));
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write(writtenPdf());
    }

    // Opened from a file or from the same bytes, a document reports QtPdf's own page sizes, once, and
    // every holder waiting for it resumes.
    void opensDocuments_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fromBytes");
        QTest::addColumn<int>("pageCount");
        QTest::newRow("sample letter, file") << samplePdf << false << 3;
        QTest::newRow("sample letter, bytes") << samplePdf << true << 3;
        QTest::newRow("written pages, file") << _dir.filePath(u"geschrieben.pdf"_s) << false << 3;
        QTest::newRow("written pages, bytes") << _dir.filePath(u"geschrieben.pdf"_s) << true << 3;
    }

    void opensDocuments()
    {
        QFETCH(QString, path);
        QFETCH(bool, fromBytes);
        QFETCH(int, pageCount);

        const auto document = fromBytes ? PreviewDocument::openBytes(readFile(path)) : PreviewDocument::openFile(path);
        QSignalSpy opened(document.get(), &PreviewDocument::opened);
        QCOMPARE(document->state(), PreviewDocument::State::Loading);
        QCOMPARE(document->pageCount(), 0);

        auto first = document->waitUntilOpened();
        auto second = document->waitUntilOpened();
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QCOMPARE(document->state(), PreviewDocument::State::Loaded);
        QCOMPARE(document->failureCause(), QPdfDocument::Error::None);
        QCOMPARE(document->pageCount(), pageCount);
        QCOMPARE(document->pageSizes(), qtPdfPageSizes(path));
        QCOMPARE(opened.count(), 1);
        // Once opened, waiting ends at once.
        QCoro::waitFor(document->waitUntilOpened());
        QCOMPARE(opened.count(), 1);
    }

    // Whatever makes opening fail ends in the one failure state with the failure text, and renders
    // deliver nothing.
    void failures_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("fromBytes");
        QTest::addColumn<QPdfDocument::Error>("cause");

        const QByteArray sample = readFile(samplePdf);
        QTest::newRow("missing file") << u"fehlt.pdf"_s << QByteArray() << false << QPdfDocument::Error::FileNotFound;
        QTest::newRow("empty file") << u"leer.pdf"_s << QByteArray("") << false
                                    << QPdfDocument::Error::InvalidFileFormat;
        QTest::newRow("text file named .pdf")
            << u"text.pdf"_s << QByteArray("Kein PDF\n") << false << QPdfDocument::Error::InvalidFileFormat;
        QTest::newRow("password file") << u"geschuetzt.pdf"_s << passwordProtectedPdf() << false
                                       << QPdfDocument::Error::IncorrectPassword;
        QTest::newRow("empty bytes") << QString() << QByteArray() << true << QPdfDocument::Error::InvalidFileFormat;
        QTest::newRow("bad bytes") << QString() << QByteArray("<html>Fehler 500</html>") << true
                                   << QPdfDocument::Error::InvalidFileFormat;
        QTest::newRow("truncated bytes") << QString() << sample.left(sample.size() / 3) << true
                                         << QPdfDocument::Error::InvalidFileFormat;
        QTest::newRow("password bytes") << QString() << passwordProtectedPdf() << true
                                        << QPdfDocument::Error::IncorrectPassword;
        QTest::newRow("pdf without pages") << QString() << pdfWithoutPages() << true << QPdfDocument::Error::Unknown;
    }

    void failures()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(bool, fromBytes);
        QFETCH(QPdfDocument::Error, cause);

        std::shared_ptr<PreviewDocument> document;
        if (fromBytes)
        {
            document = PreviewDocument::openBytes(content);
        }
        else
        {
            const QString path = _dir.filePath(fileName);
            if (!content.isNull())
            {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(content);
            }
            document = PreviewDocument::openFile(path);
        }
        QSignalSpy opened(document.get(), &PreviewDocument::opened);
        QCoro::waitFor(document->waitUntilOpened());
        QCOMPARE(document->state(), PreviewDocument::State::Failed);
        QCOMPARE(document->failureCause(), cause);
        QCOMPARE(PreviewDocument::failureText(), u"Das Dokument konnte nicht geöffnet werden."_s);
        QCOMPARE(document->pageCount(), 0);
        QCOMPARE(opened.count(), 1);
        QVERIFY(!QCoro::waitFor(document->renderPage(1)).has_value());
    }

    // A render in the worker gives exactly what a direct call of the renderer gives; pages that do not
    // exist give nothing.
    void rendersLikeTheRenderer()
    {
        const auto document = openedDocument(PreviewDocument::openFile(samplePdf));
        QPdfDocument direct;
        QCOMPARE(direct.load(samplePdf), QPdfDocument::Error::None);
        for (int pageNumber = 1; pageNumber <= 3; ++pageNumber)
        {
            const std::optional<BorderedPageImage> expected = borderedPdfPageRenderer(direct, pageNumber);
            QVERIFY(expected.has_value());
            const std::optional<BorderedPageImage> page = QCoro::waitFor(document->renderPage(pageNumber));
            QVERIFY(page.has_value());
            QCOMPARE(page->pageNumber, pageNumber);
            QCOMPARE(page->width, expected->width);
            QCOMPARE(page->height, expected->height);
            QCOMPARE(page->format, expected->format);
            QCOMPARE(page->quality, expected->quality);
            QCOMPARE(page->image, expected->image);
            QCOMPARE(page->bytes, expected->bytes);
        }
        QVERIFY(!QCoro::waitFor(document->renderPage(0)).has_value());
        QVERIFY(!QCoro::waitFor(document->renderPage(4)).has_value());
    }

    // Requests made before opening has ended wait for it; requests for a page whose render is pending
    // share that one render, and a later request renders anew.
    void requestsForOnePageShareOneRender()
    {
        const auto document = PreviewDocument::openFile(samplePdf);
        std::vector<QCoro::Task<std::optional<BorderedPageImage>>> renders;
        for (int i = 0; i < 5; ++i)
            renders.push_back(document->renderPage(2));
        renders.push_back(document->renderPage(3));
        renders.push_back(document->renderPage(1));
        std::vector<std::optional<BorderedPageImage>> pages;
        for (auto& render : renders)
            pages.push_back(QCoro::waitFor(std::move(render)));
        for (const auto& page : pages)
            QVERIFY(page.has_value());
        for (int i = 1; i < 5; ++i)
            QCOMPARE(pages[i]->id, pages[0]->id);
        QCOMPARE(pages[5]->pageNumber, 3);
        QCOMPARE(pages[6]->pageNumber, 1);

        const std::optional<BorderedPageImage> again = QCoro::waitFor(document->renderPage(2));
        QVERIFY(again.has_value());
        QVERIFY(again->id != pages[0]->id);
        QCOMPARE(again->image, pages[0]->image);
    }

    // A screen releasing its hold leaves the document open for the other holder.
    void outlivesOneHolder()
    {
        auto smallPreview = openedDocument(PreviewDocument::openFile(samplePdf));
        auto fullWindow = smallPreview;
        QSignalSpy destroyed(smallPreview.get(), &QObject::destroyed);
        smallPreview.reset();
        QCOMPARE(destroyed.count(), 0);
        QCOMPARE(fullWindow->state(), PreviewDocument::State::Loaded);
        const std::optional<BorderedPageImage> page = QCoro::waitFor(fullWindow->renderPage(3));
        QVERIFY(page.has_value());
        QCOMPARE(page->pageNumber, 3);
        fullWindow.reset();
        QCOMPARE(destroyed.count(), 1);
    }

    // The last holder going away while the worker is busy stops it: awaiters of renders that did not
    // finish resume with nothing, awaiters of opening resume, and nothing crashes or leaks.
    void releasingTheLastHolderWhileBusy()
    {
        auto document = openedDocument(PreviewDocument::openFile(samplePdf));
        std::vector<QCoro::Task<std::optional<BorderedPageImage>>> renders;
        for (int round = 0; round < 4; ++round)
            for (int pageNumber = 1; pageNumber <= 3; ++pageNumber)
                renders.push_back(document->renderPage(pageNumber));
        QTest::qWait(1);
        document.reset();
        int dropped = 0;
        for (auto& render : renders)
        {
            const std::optional<BorderedPageImage> page = QCoro::waitFor(std::move(render));
            if (page)
                QVERIFY(!page->image.isNull());
            else
                ++dropped;
        }
        // The worker stopped instead of rendering everything that was asked for.
        QVERIFY(dropped > 0);

        auto opening = PreviewDocument::openBytes(readFile(samplePdf));
        auto waiting = opening->waitUntilOpened();
        auto render = opening->renderPage(1);
        opening.reset();
        QCoro::waitFor(std::move(waiting));
        QCoro::waitFor(std::move(render));
    }

    // Opening a very large document leaves the UI thread free: a 5 ms timer keeps firing on time.
    void openingDoesNotBlockTheUiThread()
    {
        const QDir manuals(u"/usr/share/doc/r-doc-pdf"_s);
        const QFileInfoList pdfs = manuals.entryInfoList({u"*.pdf"_s}, QDir::Files, QDir::Size);
        if (pdfs.isEmpty())
            QSKIP("Debian's r-doc-pdf manuals are not installed");
        const QString largest = pdfs.first().absoluteFilePath();

        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longestGap = 0;
        QTimer tick;
        tick.setInterval(5);
        connect(&tick, &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
        });
        clock.start();
        tick.start();
        const auto document = PreviewDocument::openFile(largest);
        QCoro::waitFor(document->waitUntilOpened());
        const std::optional<BorderedPageImage> page = QCoro::waitFor(document->renderPage(document->pageCount()));
        tick.stop();
        QCOMPARE(document->state(), PreviewDocument::State::Loaded);
        QVERIFY(page.has_value());
        QVERIFY2(longestGap <= 16, qPrintable(u"longest gap %1 ms"_s.arg(longestGap)));
    }

private:
    QTemporaryDir _dir;
};

QTEST_MAIN(TestPreviewDocument)
#include "tst_preview_document.moc"
