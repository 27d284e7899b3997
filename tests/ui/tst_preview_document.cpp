#include "missing_piece.h"
#include "widgets/preview/preview_document.h"

#include "utils/fax_page_renderer.h"

#include "test_pdfs.h"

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
        written.write(TestPdfs::written());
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

    // Several files as one document: their pages in order, where each starts, a page of a later file
    // rendered as that file's own page; a file among them that is no PDF fails the whole with its reason.
    void severalFiles()
    {
        const QString written = _dir.filePath(u"geschrieben.pdf"_s);
        const auto both = PreviewDocument::openFilesLater({samplePdf, written, samplePdf});
        QSignalSpy added(both.get(), &PreviewDocument::pagesAdded);
        // Opened with its first file; the others add their pages as they open.
        QCoro::waitFor(both->waitUntilComplete());
        QCOMPARE(both->state(), PreviewDocument::State::Loaded);
        QCOMPARE(added.count(), 2);
        const QList<QSizeF> sample = qtPdfPageSizes(samplePdf);
        QCOMPARE(both->pageSizes(), sample + qtPdfPageSizes(written) + sample);
        const int second = int(sample.size());
        QCOMPARE(both->fileStarts(), (QList<int>{0, second, second + int(qtPdfPageSizes(written).size())}));
        const auto alone = openedDocument(PreviewDocument::openFile(written));
        // (Pages are numbered from 1.)
        const std::optional<BorderedPageImage> fromBoth = QCoro::waitFor(both->renderPage(second + 1, QSize(200, 280)));
        const std::optional<BorderedPageImage> fromAlone = QCoro::waitFor(alone->renderPage(1, QSize(200, 280)));
        QVERIFY(fromBoth && fromAlone);
        QCOMPARE(fromBoth->pageNumber, second + 1);
        QCOMPARE(fromBoth->paper, fromAlone->paper);

        const QString notPdf = _dir.filePath(u"Notiz.pdf"_s);
        QVERIFY(TestPdfs::writeFile(notPdf, "keine PDF-Datei"));
        const auto broken = PreviewDocument::openFilesLater({samplePdf, notPdf});
        QCoro::waitFor(broken->waitUntilComplete());
        QCOMPARE(broken->state(), PreviewDocument::State::Failed);
        QCOMPARE(broken->failureReason(), u"keine PDF-Datei"_s);
    }

    // Whatever makes opening fail ends in the one failure state with the failure text, and renders
    // deliver nothing.
    void failures_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("fromBytes");
        QTest::addColumn<QPdfDocument::Error>("cause");
        QTest::addColumn<QString>("reason");

        const QByteArray sample = readFile(samplePdf);
        QTest::newRow("missing file") << u"fehlt.pdf"_s << QByteArray() << false << QPdfDocument::Error::FileNotFound
                                      << u"Datei nicht gefunden"_s;
        QTest::newRow("empty file") << u"leer.pdf"_s << QByteArray("") << false
                                    << QPdfDocument::Error::InvalidFileFormat << u"keine PDF-Datei"_s;
        QTest::newRow("text file named .pdf") << u"text.pdf"_s << QByteArray("Kein PDF\n") << false
                                              << QPdfDocument::Error::InvalidFileFormat << u"keine PDF-Datei"_s;
        QTest::newRow("password file") << u"geschuetzt.pdf"_s << TestPdfs::passwordProtected() << false
                                       << QPdfDocument::Error::IncorrectPassword << u"durch ein Kennwort geschützt"_s;
        QTest::newRow("empty bytes") << QString() << QByteArray() << true << QPdfDocument::Error::InvalidFileFormat
                                     << u"keine PDF-Datei"_s;
        QTest::newRow("bad bytes") << QString() << QByteArray("<html>Fehler 500</html>") << true
                                   << QPdfDocument::Error::InvalidFileFormat << u"keine PDF-Datei"_s;
        QTest::newRow("truncated bytes") << QString() << sample.left(sample.size() / 3) << true
                                         << QPdfDocument::Error::InvalidFileFormat << u"beschädigt"_s;
        QTest::newRow("password bytes") << QString() << TestPdfs::passwordProtected() << true
                                        << QPdfDocument::Error::IncorrectPassword << u"durch ein Kennwort geschützt"_s;
        QTest::newRow("pdf without pages")
            << QString() << TestPdfs::withoutPages() << true << QPdfDocument::Error::Unknown << u"keine Seiten"_s;
    }

    void failures()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(bool, fromBytes);
        QFETCH(QPdfDocument::Error, cause);
        QFETCH(QString, reason);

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
        QCOMPARE(document->failureReason(), reason);
        QCOMPARE(document->failureMessage(), u"Das Dokument konnte nicht geöffnet werden. ("_s + reason + u")"_s);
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
            // Each render either was done (a whole page) or resumes with nothing.
            const std::optional<BorderedPageImage> page = QCoro::waitFor(std::move(render));
            QVERIFY(!page || !page->image.isNull());
            dropped += page ? 0 : 1;
        }
        // The worker stopped instead of rendering everything that was asked for.
        QVERIFY(dropped > 0);

        // Gone while it was still opening: the wait for the opening resumes, and the render asked for
        // meanwhile resumes with nothing.
        auto opening = PreviewDocument::openBytes(readFile(samplePdf));
        QSignalSpy destroyed(opening.get(), &QObject::destroyed);
        auto waiting = opening->waitUntilOpened();
        auto render = opening->renderPage(1);
        opening.reset();
        QCOMPARE(destroyed.count(), 1);
        QCoro::waitFor(std::move(waiting));
        QVERIFY(!QCoro::waitFor(std::move(render)).has_value());
    }

    // A document opened later opens when it is waited for or a page is asked for, whichever comes first.
    void deferredOpeningStartsWhenAsked()
    {
        const auto waited = PreviewDocument::openFileLater(samplePdf);
        QCOMPARE(waited->state(), PreviewDocument::State::Loading);
        QCoro::waitFor(waited->waitUntilOpened());
        QCOMPARE(waited->state(), PreviewDocument::State::Loaded);
        QCOMPARE(waited->pageCount(), 3);

        const auto rendered = PreviewDocument::openFileLater(samplePdf);
        const std::optional<BorderedPageImage> page = QCoro::waitFor(rendered->renderPage(2, QSize(200, 283)));
        QVERIFY(page.has_value());
        QCOMPARE(rendered->state(), PreviewDocument::State::Loaded);
    }

    // Asked for at a size, a page is rendered at that size and travels as the one image on paper; the same
    // page at two sizes is two renders. A page of 14,400 x 14,400 points is rendered at the size shown, and stays
    // within the pixel budget (asked for at 40,000 pixels square, too).
    void rendersAtTheSizeAskedFor()
    {
        const auto letter = openedDocument(PreviewDocument::openFile(samplePdf));
        const std::optional<BorderedPageImage> small = QCoro::waitFor(letter->renderPage(1, QSize(300, 424)));
        const std::optional<BorderedPageImage> large = QCoro::waitFor(letter->renderPage(1, QSize(2000, 2828)));
        QVERIFY(small && large);
        QCOMPARE(small->paper.size(), QSize(300, 424));
        QCOMPARE(large->paper.size(), QSize(2000, 2828));
        QVERIFY(small->image.isNull() && small->bytes.isEmpty());
        QCOMPARE(letter->renderCount(), 2);

        const auto huge = openedDocument(PreviewDocument::openBytes(TestPdfs::withHugePage()));
        QCOMPARE(huge->pageSizes(), QList<QSizeF>{QSizeF(14400, 14400)});
        const std::optional<BorderedPageImage> shown = QCoro::waitFor(huge->renderPage(1, QSize(320, 320)));
        QVERIFY(shown.has_value());
        QCOMPARE(shown->paper.size(), QSize(320, 320));
        const std::optional<BorderedPageImage> tooLarge = QCoro::waitFor(huge->renderPage(1, QSize(40000, 40000)));
        QVERIFY(tooLarge.has_value());
        QVERIFY(qint64(tooLarge->paper.width()) * tooLarge->paper.height() <= pagePixelBudget);
        QCOMPARE(tooLarge->paper.width(), tooLarge->paper.height());
    }

    // In the fax look a page is rendered as the fax renderer gives it: at the fax's dots and lines without a
    // size, scaled to the size asked for with one. A page asked for in both looks at once is two renders, one
    // in each look.
    void rendersTheFaxView()
    {
        const QByteArray bytes = TestPdfs::withPages({{595, 842}});
        const auto document = openedDocument(PreviewDocument::openBytes(bytes));
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument direct;
        direct.load(&buffer);
        const QImage expected = renderFaxPage(direct, 1);
        QCOMPARE(expected.width(), 1728);

        const std::optional<BorderedPageImage> fax =
            QCoro::waitFor(document->renderPage(1, QSize(), PreviewDocument::Look::Fax));
        QVERIFY(fax.has_value());
        QCOMPARE(fax->image, expected);
        QCOMPARE(QSize(fax->width, fax->height), expected.size());

        const QSize shown(300, 424);
        auto normalRender = document->renderPage(1, shown);
        auto faxRender = document->renderPage(1, shown, PreviewDocument::Look::Fax);
        const std::optional<BorderedPageImage> normal = QCoro::waitFor(std::move(normalRender));
        const std::optional<BorderedPageImage> faxShown = QCoro::waitFor(std::move(faxRender));
        QVERIFY(normal && faxShown);
        QCOMPARE(document->renderCount(), 3);
        QCOMPARE(faxShown->paper.size(), shown);
        QCOMPARE(faxShown->paper, [&] {
            QImage paper = expected.convertToFormat(QImage::Format_RGB32)
                               .scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            drawPageFrame(paper);
            return paper;
        }());
        QVERIFY(faxShown->paper != normal->paper);
    }

    // The 2,415-page reference manual opens with every page size, and its last page renders.
    void opensTheReferenceManual()
    {
        const QString manual = TestPdfs::referenceManual();
        if (manual.isEmpty())
            SKIP_MISSING("Debian's r-doc-pdf reference manual is not installed (scripts/setup-deps installs it)");
        const auto document = PreviewDocument::openFile(manual);
        QCoro::waitFor(document->waitUntilOpened());
        QCOMPARE(document->state(), PreviewDocument::State::Loaded);
        QCOMPARE(document->pageCount(), 2415);
        const std::optional<BorderedPageImage> page = QCoro::waitFor(document->renderPage(2415));
        QVERIFY(page.has_value());
        QCOMPARE(QSize(page->width, page->height), QSize(1224, 1584));
    }

private:
    QTemporaryDir _dir;
};

QTEST_MAIN(TestPreviewDocument)
#include "tst_preview_document.moc"
