#include "missing_piece.h"
#include "screens/preview_screen.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/routes.h"
#include "widgets/kit/theme.h"
#include "widgets/preview/pdf_page_view.h"
#include "widgets/preview/preview_document.h"
#include "widgets/preview/small_preview.h"

#include "preview_window.h"
#include "test_pdfs.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QCoroTask>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString samplePdf = QStringLiteral(BREVIMO_SAMPLE_PDF);

using Window = PreviewWindow;

QString pageText(const SmallPreview* preview)
{
    return preview->findChild<QLabel*>(u"pageText"_s)->text();
}

QToolButton* button(const QWidget* screen, const QString& name)
{
    return screen->findChild<QToolButton*>(name);
}

void hover(QWidget* widget, bool inside)
{
    if (inside)
    {
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), widget->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(widget, &enter);
    }
    else
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

bool pageRowShown(const SmallPreview* preview)
{
    return button(preview, u"nextPage"_s)->isVisibleTo(preview->window());
}

QLineEdit* indicator(const PreviewScreen* screen)
{
    return screen->findChild<QLineEdit*>(u"pageIndicator"_s);
}

// Whether the view shows its focus frame: a line in the brand colour along its edge (a display fading out
// over the view may still show the frame for a moment: check with QTRY_VERIFY).
bool framed(PdfPageView* view)
{
    const QImage shot = view->grab().toImage();
    const QColor edge = shot.pixelColor(1, shot.height() / 2);
    const QColor brand = Theme::brandColor();
    return qAbs(edge.red() - brand.red()) < 12 && qAbs(edge.green() - brand.green()) < 12 &&
           qAbs(edge.blue() - brand.blue()) < 12;
}

// Tabs from the focused widget until `target` has the focus (at most ten times).
void tabTo(QWidget* target)
{
    for (int tab = 0; tab < 10 && QApplication::focusWidget() != target; ++tab)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), target);
}

// A field before the small preview in the tab order, so that Tab can come to the preview.
QLineEdit* fieldBefore(PreviewWindow& window)
{
    auto* field = new QLineEdit(window.home);
    field->setObjectName(u"fieldBefore"_s);
    static_cast<QBoxLayout*>(window.home->layout())->insertWidget(0, field);
    QWidget::setTabOrder(field, window.preview);
    field->show();
    return field;
}

QList<int> times(int count, Qt::Key key)
{
    return QList<int>(count, key);
}

} // namespace

class TestPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QVERIFY(TestPdfs::writeFile(path(u"vier.pdf"_s),
                                    TestPdfs::withPages({{595, 842}, {842, 595}, {300, 300}, {595, 842}})));
        QVERIFY(TestPdfs::writeFile(path(u"eine.pdf"_s), TestPdfs::withPages({{595, 842}})));
        QVERIFY(TestPdfs::writeFile(path(u"leer.pdf"_s), QByteArray()));
        QVERIFY(TestPdfs::writeFile(path(u"kein-pdf.pdf"_s), "Sehr geehrte Damen und Herren"));
        QVERIFY(TestPdfs::writeFile(path(u"abgeschnitten.pdf"_s), TestPdfs::written().left(600)));
        QVERIFY(TestPdfs::writeFile(path(u"passwort.pdf"_s), TestPdfs::passwordProtected()));
        QVERIFY(TestPdfs::writeFile(path(u"ohne-seiten.pdf"_s), TestPdfs::withoutPages()));
        QVERIFY(TestPdfs::writeFile(path(u"kaputte-seite.pdf"_s), TestPdfs::withBrokenSecondPage()));
        QVERIFY(
            TestPdfs::writeFile(path(u"hundertzwanzig.pdf"_s), TestPdfs::withPages(QList<QSizeF>(120, {300, 400}))));
    }

    // The sample letter: page text and arrows follow the page; the arrows, the arrow keys and Page Up/Down
    // turn pages, each turn animated, never past either end.
    void smallPreviewTurnsPages()
    {
        Window window(samplePdf);
        PdfPageView* view = window.preview->pageView();
        QVERIFY(view->isBusy());
        QVERIFY(!pageRowShown(window.preview));
        waitUntilShown(view);
        QVERIFY(!view->isBusy());
        QVERIFY(pageRowShown(window.preview));
        QCOMPARE(pageText(window.preview), u"Seite 1 von 3"_s);
        QVERIFY(!button(window.preview, u"previousPage"_s)->isEnabled());
        QVERIFY(button(window.preview, u"nextPage"_s)->isEnabled());

        button(window.preview, u"nextPage"_s)->click();
        QVERIFY(view->isTurning());
        waitUntilShown(view);
        QCOMPARE(pageText(window.preview), u"Seite 2 von 3"_s);
        QCOMPARE(window.preview->currentPage(), 2);
        QVERIFY(button(window.preview, u"previousPage"_s)->isEnabled());

        const QList<std::pair<int, int>> keys = {{Qt::Key_PageDown, 3}, {Qt::Key_Right, 3}, {Qt::Key_PageUp, 2},
                                                 {Qt::Key_Left, 1},     {Qt::Key_Up, 1},    {Qt::Key_Down, 2}};
        for (const auto& [key, page] : keys)
        {
            QTest::keyClick(view, Qt::Key(key));
            waitUntilShown(view);
            QCOMPARE(window.preview->currentPage(), page);
        }
        QCOMPARE(pageText(window.preview), u"Seite 2 von 3"_s);
        QVERIFY(button(window.preview, u"nextPage"_s)->isEnabled());
    }

    // The page drawn is the framed image: grey frame at the edge, white paper inside.
    void showsTheFramedPage()
    {
        Window window(path(u"eine.pdf"_s));
        PdfPageView* view = window.preview->pageView();
        waitUntilShown(view);
        const QRect page = view->pageRect(1).toAlignedRect();
        QVERIFY(!page.isEmpty());
        // Scaled down for the screen (in a worker, so at first the page may show unsharp), the 4-pixel
        // frame shows as a grey line.
        QImage shot;
        QTRY_VERIFY((shot = view->grab().toImage(), shot.pixelColor(page.center().x(), page.top()).red() < 190));
        QVERIFY(shot.pixelColor(page.left(), page.center().y()).red() < 190);
        QVERIFY(shot.pixelColor(page.left() + 30, page.top() + 30).red() > 240);
    }

    // The zoom button lies over the page only while the pointer is over the preview and the document has
    // loaded; it opens the full window on the same document and page. Turning pages there leaves the small
    // preview's page alone, and going back keeps the document open.
    void fullWindowFromTheSmallPreview()
    {
        Window window(path(u"vier.pdf"_s));
        // The keyboard focus elsewhere, as in the job creation tab's form.
        QLineEdit* field = fieldBefore(window);
        field->setFocus(Qt::OtherFocusReason);
        QToolButton* zoom = button(window.preview, u"zoomButton"_s);
        hover(window.preview, true);
        QVERIFY(!zoom->isVisible());
        waitUntilShown(window.preview->pageView());
        QVERIFY(zoom->isVisible());
        QCOMPARE(zoom->toolTip(), u"Vergrößern"_s);
        QCOMPARE(zoom->iconSize(), QSize(48, 48));
        hover(window.preview, false);
        QVERIFY(!zoom->isVisible());

        // A second key within the turn moves one page further.
        QTest::keyClick(window.preview->pageView(), Qt::Key_PageDown);
        QTest::keyClick(window.preview->pageView(), Qt::Key_PageDown);
        waitUntilShown(window.preview->pageView());
        QCOMPARE(window.preview->currentPage(), 3);
        hover(window.preview, true);
        zoom->click();

        PreviewScreen* full = window.fullWindow();
        QVERIFY(full);
        QCOMPARE(full->document().get(), window.preview->document().get());
        QCOMPARE(full->currentPage(), 3);
        auto* indicator = full->findChild<QLineEdit*>(u"pageIndicator"_s);
        QCOMPARE(indicator->text(), u"3/4"_s);
        QCOMPARE(indicator->font().pixelSize(), 18);
        waitUntilShown(full->pageView());
        button(full, u"nextPage"_s)->click();
        QTRY_COMPARE(indicator->text(), u"4/4"_s);
        QVERIFY(!button(full, u"nextPage"_s)->isEnabled());
        QVERIFY(button(full, u"previousPage"_s)->isEnabled());

        button(full, u"backButton"_s)->click();
        QCOMPARE(window.navigator->currentWidget(), window.home);
        QCOMPARE(window.preview->currentPage(), 3);
        QCOMPARE(pageText(window.preview), u"Seite 3 von 4"_s);
        QCOMPARE(window.preview->document()->state(), PreviewDocument::State::Loaded);
        QTest::keyClick(window.preview->pageView(), Qt::Key_PageDown);
        waitUntilShown(window.preview->pageView());
        QCOMPARE(window.preview->currentPage(), 4);
    }

    // A one-page document: page 1 of 1 with both arrows off, in both previews.
    void onePageDocument()
    {
        Window window(path(u"eine.pdf"_s));
        waitUntilShown(window.preview->pageView());
        QCOMPARE(pageText(window.preview), u"Seite 1 von 1"_s);
        QVERIFY(!button(window.preview, u"previousPage"_s)->isEnabled());
        QVERIFY(!button(window.preview, u"nextPage"_s)->isEnabled());
        hover(window.preview, true);
        button(window.preview, u"zoomButton"_s)->click();
        PreviewScreen* full = window.fullWindow();
        QCOMPARE(full->findChild<QLineEdit*>(u"pageIndicator"_s)->text(), u"1/1"_s);
        QVERIFY(!button(full, u"previousPage"_s)->isEnabled());
        QVERIFY(!button(full, u"nextPage"_s)->isEnabled());
    }

    // Documents that cannot be opened show the failure text in the middle; the small preview then has
    // neither page row nor zoom button, the full window (opened from the same bytes, as for a job's
    // document) keeps its arrows off with a page count of 0.
    void documentsThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        // The full window opens the file's bytes, as it does a job's document from the service.
        QTest::addColumn<QString>("reasonFromBytes");
        QTest::newRow("missing") << u"fehlt.pdf"_s << u"Datei nicht gefunden"_s << u"keine PDF-Datei"_s;
        QTest::newRow("empty") << u"leer.pdf"_s << u"keine PDF-Datei"_s << u"keine PDF-Datei"_s;
        QTest::newRow("no PDF") << u"kein-pdf.pdf"_s << u"keine PDF-Datei"_s << u"keine PDF-Datei"_s;
        QTest::newRow("truncated") << u"abgeschnitten.pdf"_s << u"beschädigt"_s << u"beschädigt"_s;
        QTest::newRow("password") << u"passwort.pdf"_s << u"durch ein Kennwort geschützt"_s
                                  << u"durch ein Kennwort geschützt"_s;
        QTest::newRow("no pages") << u"ohne-seiten.pdf"_s << u"keine Seiten"_s << u"keine Seiten"_s;
    }
    void documentsThatCannotBeOpened()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QFETCH(QString, reasonFromBytes);
        Window window(path(file));
        PdfPageView* view = window.preview->pageView();
        waitUntilShown(view);
        QCOMPARE(view->display(), PdfPageView::Display::Failed);
        auto* failure = view->findChild<QLabel*>(u"previewFailure"_s);
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->text(), u"Das Dokument konnte nicht geöffnet werden. ("_s + reason + u")"_s);
        QCOMPARE(window.preview->document()->failureReason(), reason);
        QCOMPARE(failure->textFormat(), Qt::PlainText);
        QVERIFY(!view->isBusy());
        QVERIFY(!pageRowShown(window.preview));
        hover(window.preview, true);
        QVERIFY(!button(window.preview, u"zoomButton"_s)->isVisible());

        QFile source(path(file));
        const QByteArray bytes = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
        window.navigator->pushNamed(Routes::preview(), Routes::previewArguments(PreviewDocument::openBytes(bytes), 1));
        PreviewScreen* full = window.fullWindow();
        waitUntilShown(full->pageView());
        QVERIFY(full->pageView()->findChild<QLabel*>(u"previewFailure"_s)->isVisible());
        QCOMPARE(full->pageView()->findChild<QLabel*>(u"previewFailure"_s)->text(),
                 u"Das Dokument konnte nicht geöffnet werden. ("_s + reasonFromBytes + u")"_s);
        QCOMPARE(full->findChild<QLineEdit*>(u"pageIndicator"_s)->text(), u"1/0"_s);
        QVERIFY(!button(full, u"previousPage"_s)->isEnabled());
        QVERIFY(!button(full, u"nextPage"_s)->isEnabled());
    }

    // While the document opens the full window shows nothing at all (the small preview its indicator);
    // the change to the pages fades in over a second.
    void fullWindowShowsNothingWhileLoading()
    {
        Window window(samplePdf);
        QVERIFY(window.preview->pageView()->isBusy());
        window.navigator->pushNamed(Routes::preview(),
                                    Routes::previewArguments(PreviewDocument::openFile(samplePdf), 1));
        PreviewScreen* full = window.fullWindow();
        QCOMPARE(full->pageView()->display(), PdfPageView::Display::Loading);
        QVERIFY(!full->pageView()->isBusy());
        QVERIFY(!full->pageView()->findChild<QLabel*>(u"previewFailure"_s)->isVisible());
        QCOMPARE(full->findChild<QLineEdit*>(u"pageIndicator"_s)->text(), u"1/0"_s);
        QTRY_COMPARE(full->pageView()->display(), PdfPageView::Display::Pages);
        QCOMPARE(full->findChild<QLineEdit*>(u"pageIndicator"_s)->text(), u"1/3"_s);
        // The fade: the earlier display lies over the pages and is gone after a second.
        const auto fading = [&] { return full->pageView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(); };
        const qsizetype during = fading();
        QTRY_VERIFY_WITH_TIMEOUT(fading() < during, 2000);
    }

    // A page that cannot be rendered shows the view's own note; the other pages show as usual.
    void pageThatCannotBeRendered()
    {
        Window window(path(u"kaputte-seite.pdf"_s));
        PdfPageView* view = window.preview->pageView();
        waitUntilShown(view);
        QCOMPARE(pageText(window.preview), u"Seite 1 von 2"_s);
        QTest::keyClick(view, Qt::Key_Right);
        waitUntilShown(view);
        QCOMPARE(window.preview->currentPage(), 2);
        QVERIFY(!view->isBusy());
    }

    // Zoom goes from fit-to-view to three times that, by Ctrl + wheel around the pointer and by the + and
    // - keys; turning the page starts the next one fitted again.
    void zoom()
    {
        Window window(path(u"vier.pdf"_s));
        PdfPageView* view = window.preview->pageView();
        waitUntilShown(view);
        const QRectF fitted = view->pageRect(1);
        const QPointF pointer = fitted.topLeft() + QPointF(fitted.width() * 0.45, fitted.height() * 0.4);
        const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
            QWheelEvent event(pointer, view->mapToGlobal(pointer), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &event);
        };
        wheel(120, Qt::ControlModifier);
        QVERIFY(view->zoom() > 1.1);
        // The point of the page under the pointer stays under it.
        const QRectF zoomed = view->pageRect(1);
        QVERIFY(qAbs(zoomed.left() + zoomed.width() * 0.45 - pointer.x()) < 0.5);
        QVERIFY(qAbs(zoomed.top() + zoomed.height() * 0.4 - pointer.y()) < 0.5);
        for (int notch = 0; notch < 10; ++notch)
            wheel(120, Qt::ControlModifier);
        QCOMPARE(view->zoom(), 3.0);
        QCOMPARE(view->pageRect(1).width(), fitted.width() * 3);
        for (int key = 0; key < 10; ++key)
            QTest::keyClick(view, Qt::Key_Minus);
        QCOMPARE(view->zoom(), 1.0);
        QCOMPARE(view->pageRect(1), fitted);
        QTest::keyClick(view, Qt::Key_Plus);
        QCOMPARE(view->zoom(), 1.25);
        // Zoomed, the wheel moves the page instead of turning it.
        wheel(-120, Qt::NoModifier);
        QCOMPARE(window.preview->currentPage(), 1);
        QTest::keyClick(view, Qt::Key_PageDown);
        QCOMPARE(view->zoom(), 1.0);
        waitUntilShown(view);
        QCOMPARE(window.preview->currentPage(), 2);
        wheel(-120, Qt::NoModifier);
        waitUntilShown(view);
        QCOMPARE(window.preview->currentPage(), 3);
    }

    // The view keeps rendered pages within its byte budget, least recently used out, but never the pages
    // on screen.
    void cacheStaysWithinItsBudget()
    {
        Window window(path(u"vier.pdf"_s));
        PdfPageView* view = window.preview->pageView();
        waitUntilShown(view);
        view->setCacheBudget(1);
        for (int turn = 0; turn < 3; ++turn)
        {
            QTest::keyClick(view, Qt::Key_PageDown);
            waitUntilShown(view);
        }
        // Hardly more than the page on screen at the size it is drawn (unzoomed, its full-size image is not
        // kept; a neighbour rendered ahead may still be on its way out).
        const QRectF shown = view->pageRect(4);
        const qint64 drawn = qint64(qRound(shown.width())) * qRound(shown.height()) * 4;
        QVERIFY(view->cachedBytes() >= drawn);
        QVERIFY2(view->cachedBytes() < 3 * drawn, qPrintable(QString::number(view->cachedBytes())));
        const QSize full = borderedPageImageSize({595, 842});
        QVERIFY(view->cachedBytes() < qint64(full.width()) * full.height() * 4);
    }

    // "Faxansicht" shows the pages as the fax renders them, on the same page; the normal pages stay in the
    // cache beside them, within its one budget. The full window opened from the small preview shows the same
    // look, and switching it back there switches the small preview too.
    void faxView()
    {
        Window window(path(u"vier.pdf"_s));
        PdfPageView* view = window.preview->pageView();
        waitUntilShown(view);
        QTest::keyClick(view, Qt::Key_PageDown);
        waitUntilShown(view);
        auto* faxSwitch = window.preview->findChild<QCheckBox*>(u"faxViewSwitch"_s);
        QVERIFY(faxSwitch && faxSwitch->isVisible());
        QCOMPARE(faxSwitch->text(), u"Faxansicht"_s);
        QCOMPARE(faxSwitch->accessibleName(), u"Faxansicht"_s);
        QVERIFY(!faxSwitch->isChecked());
        const QSize shown = view->imageSize(2);
        const qint64 normalBytes = view->cachedBytes();

        faxSwitch->click();
        QCOMPARE(view->look(), PreviewDocument::Look::Fax);
        QCOMPARE(window.preview->currentPage(), 2);
        waitUntilShown(view);
        QCOMPARE(window.preview->currentPage(), 2);
        QCOMPARE(view->imageSize(2), shown);
        // Drawn pixel for pixel: the fax page at the size shown, as the document renders it (the view's own
        // painting, without the controls over it).
        const std::optional<BorderedPageImage> fax =
            QCoro::waitFor(window.preview->document()->renderPage(2, shown, PreviewDocument::Look::Fax));
        QVERIFY(fax.has_value());
        QImage drawn(view->size(), QImage::Format_RGB32);
        view->render(&drawn, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        QCOMPARE(drawn.copy(view->pageRect(2).toRect()), fax->paper);
        // Both looks in the cache, and out of it as any page not on screen, down to the page shown.
        QVERIFY(view->cachedBytes() >= normalBytes + fax->paper.sizeInBytes());
        view->setCacheBudget(1);
        QCOMPARE(view->cachedBytes(), fax->paper.sizeInBytes());

        hover(window.preview, true);
        button(window.preview, u"zoomButton"_s)->click();
        PreviewScreen* full = window.fullWindow();
        QVERIFY(full);
        QToolButton* fullSwitch = button(full, u"faxViewSwitch"_s);
        QVERIFY(fullSwitch);
        QCOMPARE(fullSwitch->text(), u"Faxansicht"_s);
        QCOMPARE(fullSwitch->accessibleName(), u"Faxansicht"_s);
        QVERIFY(fullSwitch->isChecked());
        QCOMPARE(full->pageView()->look(), PreviewDocument::Look::Fax);
        waitUntilShown(full->pageView());
        QCOMPARE(full->currentPage(), 2);

        fullSwitch->click();
        QCOMPARE(full->pageView()->look(), PreviewDocument::Look::Normal);
        QVERIFY(!faxSwitch->isChecked());
        waitUntilShown(full->pageView());
        button(full, u"backButton"_s)->click();
        QCOMPARE(window.navigator->currentWidget(), window.home);
        waitUntilShown(view);
        QCOMPARE(view->look(), PreviewDocument::Look::Normal);
        QCOMPARE(window.preview->currentPage(), 2);
    }

    // Without a mouse: Tab comes to the small preview's pages, which then show a frame and the zoom button;
    // the page keys turn pages, also from the page row's arrows; Enter or Space opens the full window on the
    // page shown; leaving the preview with Tab takes frame and button away.
    void smallPreviewByKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void smallPreviewByKeyboard()
    {
        QFETCH(int, key);
        Window window(path(u"vier.pdf"_s));
        QLineEdit* field = fieldBefore(window);
        QVERIFY(QTest::qWaitForWindowActive(&window.window));
        PdfPageView* view = window.preview->pageView();
        QToolButton* zoom = button(window.preview, u"zoomButton"_s);
        field->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        waitUntilShown(view);
        QVERIFY(!zoom->isVisible());
        QTRY_VERIFY(!framed(view));

        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), view);
        QVERIFY(!window.preview->isHovered());
        QVERIFY(zoom->isVisible());
        QTRY_VERIFY(framed(view));

        QTest::keyClick(view, Qt::Key_End);
        waitUntilShown(view);
        QCOMPARE(pageText(window.preview), u"Seite 4 von 4"_s);
        QTest::keyClick(view, Qt::Key_Home);
        waitUntilShown(view);
        QCOMPARE(pageText(window.preview), u"Seite 1 von 4"_s);

        // On to the page row's arrow: the preview loses frame and button, the arrow hands page keys on.
        tabTo(button(window.preview, u"nextPage"_s));
        QVERIFY(!zoom->isVisible());
        QTRY_VERIFY(!framed(view));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        waitUntilShown(view);
        QCOMPARE(window.preview->currentPage(), 3);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        waitUntilShown(view);
        QCOMPARE(window.preview->currentPage(), 1);

        tabTo(view);
        QVERIFY(zoom->isVisible());
        QTRY_VERIFY(framed(view));
        QTest::keyClick(view, Qt::Key_Down);
        waitUntilShown(view);
        QTest::keyClick(view, Qt::Key(key));
        PreviewScreen* full = window.fullWindow();
        QVERIFY(full);
        QCOMPARE(full->document().get(), window.preview->document().get());
        QCOMPARE(full->currentPage(), 2);
        QTRY_COMPARE(QApplication::focusWidget(), full->pageView());
    }

    // The page keys move one page each, however fast they come: keys sent without waiting for the turn's
    // animation. Home and End go to the first and the last page. In both previews.
    void pageKeysMoveOnePageEach_data()
    {
        QTest::addColumn<bool>("fullWindow");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("page");
        for (const bool full : {false, true})
        {
            const char* where = full ? "full window" : "small preview";
            QTest::addRow("%s: 100 x Page Down", where) << full << times(100, Qt::Key_PageDown) << 101;
            QTest::addRow("%s: 100 x Page Down, 30 x Page Up", where)
                << full << times(100, Qt::Key_PageDown) + times(30, Qt::Key_PageUp) << 71;
            QTest::addRow("%s: 3 x Right", where) << full << times(3, Qt::Key_Right) << 4;
            QTest::addRow("%s: 200 x Down, past the end", where) << full << times(200, Qt::Key_Down) << 120;
            QTest::addRow("%s: End", where) << full << QList<int>{Qt::Key_End} << 120;
            QTest::addRow("%s: End, 5 x Up", where) << full << QList<int>{Qt::Key_End} + times(5, Qt::Key_Up) << 115;
            QTest::addRow("%s: 2 x Page Down, Home", where)
                << full << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Home} << 1;
            QTest::addRow("%s: End, Page Down, Home, Left", where)
                << full << QList<int>{Qt::Key_End, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_Left} << 1;
        }
    }
    void pageKeysMoveOnePageEach()
    {
        QFETCH(bool, fullWindow);
        QFETCH(QList<int>, keys);
        QFETCH(int, page);
        Window window(path(u"hundertzwanzig.pdf"_s));
        QVERIFY(QTest::qWaitForWindowActive(&window.window));
        PdfPageView* view = window.preview->pageView();
        waitUntilShown(view);
        if (fullWindow)
        {
            window.navigator->pushNamed(Routes::preview(), Routes::previewArguments(window.preview->document(), 1));
            view = window.fullWindow()->pageView();
            waitUntilShown(view);
        }
        view->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), view);
        for (const int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        waitUntilShown(view);
        QCOMPARE(view->currentPage(), page);
        if (fullWindow)
            QCOMPARE(indicator(window.fullWindow())->text(), u"%1/120"_s.arg(page));
        else
            QCOMPARE(pageText(window.preview), u"Seite %1 von 120"_s.arg(page));
    }

    // The full window's page indicator takes a page number: Tab to it, type, Enter shows that page and
    // gives the pages the focus again. Anything else puts the indicator back on the page shown and leaves
    // it ready for the next try.
    void pageIndicatorTakesAPageNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");
        QTest::newRow("a page") << u"7"_s << 7;
        QTest::newRow("the first page") << u"1"_s << 1;
        QTest::newRow("the last page") << u"120"_s << 120;
        QTest::newRow("with the page count") << u"9/120"_s << 9;
        QTest::newRow("with blanks") << u" 12 "_s << 12;
        QTest::newRow("zero") << u"0"_s << 3;
        QTest::newRow("past the end") << u"121"_s << 3;
        QTest::newRow("negative") << u"-4"_s << 3;
        QTest::newRow("no number") << u"zwei"_s << 3;
        QTest::newRow("number and text") << u"7a"_s << 3;
        QTest::newRow("two numbers") << u"1 2"_s << 3;
        QTest::newRow("too large for any page") << u"99999999999999999999"_s << 3;
        QTest::newRow("nothing") << QString() << 3;
    }
    void pageIndicatorTakesAPageNumber()
    {
        QFETCH(QString, typed);
        QFETCH(int, page);
        Window window(path(u"hundertzwanzig.pdf"_s));
        QVERIFY(QTest::qWaitForWindowActive(&window.window));
        waitUntilShown(window.preview->pageView());
        window.navigator->pushNamed(Routes::preview(), Routes::previewArguments(window.preview->document(), 3));
        PreviewScreen* full = window.fullWindow();
        waitUntilShown(full->pageView());
        QTRY_COMPARE(QApplication::focusWidget(), full->pageView());
        QLineEdit* field = indicator(full);
        tabTo(field);
        // Tab selects the indicator's text, so typing replaces it.
        QCOMPARE(field->selectedText(), u"3/120"_s);
        if (typed.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        waitUntilShown(full->pageView());
        QCOMPARE(full->currentPage(), page);
        QCOMPARE(full->pageView()->currentPage(), page);
        QCOMPARE(field->text(), u"%1/120"_s.arg(page));
        QCOMPARE(field->accessibleName(), u"Seite %1 von 120"_s.arg(page));
        if (page != 3)
        {
            QCOMPARE(QApplication::focusWidget(), full->pageView());
            // The pages turn on from there.
            QTest::keyClick(full->pageView(), Qt::Key_PageDown);
            waitUntilShown(full->pageView());
            QCOMPARE(field->text(), u"%1/120"_s.arg(std::min(page + 1, 120)));
        }
        else
        {
            QCOMPARE(QApplication::focusWidget(), field);
            QCOMPARE(field->selectedText(), u"3/120"_s);
        }
    }

    // In the indicator, Escape drops what was typed and the screen stays; a second Escape leaves it. Text
    // typed and left with Tab is dropped as well.
    void pageIndicatorEscapeAndTab()
    {
        Window window(path(u"vier.pdf"_s));
        QVERIFY(QTest::qWaitForWindowActive(&window.window));
        waitUntilShown(window.preview->pageView());
        window.navigator->pushNamed(Routes::preview(), Routes::previewArguments(window.preview->document(), 2));
        PreviewScreen* full = window.fullWindow();
        waitUntilShown(full->pageView());
        QLineEdit* field = indicator(full);
        QTRY_COMPARE(QApplication::focusWidget(), full->pageView());
        tabTo(field);
        QTest::keyClicks(field, u"4"_s);
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(field->text(), u"2/4"_s);
        tabTo(field);
        QTest::keyClicks(field, u"3"_s);
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(window.fullWindow(), full);
        QCOMPARE(field->text(), u"2/4"_s);
        QCOMPARE(full->currentPage(), 2);
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(window.navigator->currentWidget(), window.home);
    }

    // The full window's arrows hand the page keys to the pages, as the small preview's do; the indicator
    // keeps the keys typed into it.
    void fullWindowArrowsHandPageKeysOn()
    {
        Window window(path(u"vier.pdf"_s));
        QVERIFY(QTest::qWaitForWindowActive(&window.window));
        waitUntilShown(window.preview->pageView());
        window.navigator->pushNamed(Routes::preview(), Routes::previewArguments(window.preview->document(), 2));
        PreviewScreen* full = window.fullWindow();
        waitUntilShown(full->pageView());
        QTRY_COMPARE(QApplication::focusWidget(), full->pageView());

        tabTo(button(full, u"nextPage"_s));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        waitUntilShown(full->pageView());
        QCOMPARE(full->currentPage(), 3);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        waitUntilShown(full->pageView());
        QCOMPARE(full->currentPage(), 1);
        QCOMPARE(indicator(full)->text(), u"1/4"_s);

        tabTo(indicator(full));
        QTest::keyClick(indicator(full), Qt::Key_PageDown);
        waitUntilShown(full->pageView());
        QCOMPARE(full->currentPage(), 1);
        QCOMPARE(QApplication::focusWidget(), indicator(full));
    }

    // The 2,415-page reference manual opens in the full window on its last page.
    void referenceManualOnItsLastPage()
    {
        const QString manual = TestPdfs::referenceManual();
        if (manual.isEmpty())
            SKIP_MISSING("Debian's r-doc-pdf reference manual is not installed (scripts/setup-deps installs it)");
        Window window(samplePdf);
        window.navigator->pushNamed(Routes::preview(),
                                    Routes::previewArguments(PreviewDocument::openFile(manual), 2415));
        PreviewScreen* full = window.fullWindow();
        QTRY_COMPARE_WITH_TIMEOUT(full->findChild<QLineEdit*>(u"pageIndicator"_s)->text(), u"2415/2415"_s, 20000);
        waitUntilShown(full->pageView());
        QVERIFY(!button(full, u"nextPage"_s)->isEnabled());
    }

    // The reference manual by keyboard alone: Home and End, a hundred Page Down without waiting, the full
    // window by Enter, and a page typed into its indicator.
    void referenceManualByKeyboard()
    {
        const QString manual = TestPdfs::referenceManual();
        if (manual.isEmpty())
            SKIP_MISSING("Debian's r-doc-pdf reference manual is not installed (scripts/setup-deps installs it)");
        Window window(manual);
        QVERIFY(QTest::qWaitForWindowActive(&window.window));
        PdfPageView* view = window.preview->pageView();
        waitUntilShown(view);
        view->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), view);
        QTest::keyClick(view, Qt::Key_End);
        waitUntilShown(view);
        QCOMPARE(pageText(window.preview), u"Seite 2415 von 2415"_s);
        QTest::keyClick(view, Qt::Key_Home);
        for (int press = 0; press < 100; ++press)
            QTest::keyClick(view, Qt::Key_PageDown);
        waitUntilShown(view);
        QCOMPARE(pageText(window.preview), u"Seite 101 von 2415"_s);

        QTest::keyClick(view, Qt::Key_Return);
        PreviewScreen* full = window.fullWindow();
        QVERIFY(full);
        waitUntilShown(full->pageView());
        QCOMPARE(indicator(full)->text(), u"101/2415"_s);
        QTRY_COMPARE(QApplication::focusWidget(), full->pageView());
        QTest::keyClick(full->pageView(), Qt::Key_End);
        waitUntilShown(full->pageView());
        QCOMPARE(indicator(full)->text(), u"2415/2415"_s);
        tabTo(indicator(full));
        QTest::keyClicks(indicator(full), u"1000"_s);
        QTest::keyClick(indicator(full), Qt::Key_Return);
        waitUntilShown(full->pageView());
        QCOMPARE(indicator(full)->text(), u"1000/2415"_s);
        QCOMPARE(window.preview->currentPage(), 101);
    }

private:
    QString path(const QString& name) const { return _dir.filePath(name); }

    QTemporaryDir _dir;
};

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
