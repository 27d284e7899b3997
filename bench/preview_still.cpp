// A preview at rest, offscreen: the processor time the whole program uses while a page sits on screen.
//   bench_preview_still FILE.pdf full|small WIDTHxHEIGHT SECONDS
// full: the full-window preview on page 1 in a window of that size; small: the job creation tab's small
// preview, in the right two fifths of a window of that size. Once the page is shown (rendered at its
// size) and the fade to it has ended, waits SECONDS and prints "processor time at rest: X % of one core" (process time,
// all threads).
#include "screens/preview_screen.h"
#include "ui/app_context.h"
#include "utils/memory_tuning.h"
#include "widgets/preview/pdf_page_view.h"
#include "widgets/preview/preview_document.h"
#include "widgets/preview/small_preview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QTextStream>
#include <QTimer>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {
qint64 processNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::returnLargeBuffersToTheSystem();
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList size = arguments.value(3).split(u'x');
    if (arguments.size() != 5 || size.size() != 2 || (arguments.at(2) != u"full"_s && arguments.at(2) != u"small"_s))
    {
        err << u"usage: bench_preview_still FILE.pdf full|small WIDTHxHEIGHT SECONDS"_s << Qt::endl;
        return 2;
    }
    const QString file = arguments.at(1);
    const int seconds = arguments.at(4).toInt();

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    PdfPageView* view = nullptr;
    if (arguments.at(2) == u"full"_s)
    {
        auto* screen = new PreviewScreen(AppContext{}, PreviewDocument::openFile(file), 1);
        layout->addWidget(screen);
        view = screen->pageView();
    }
    else
    {
        auto* preview = new SmallPreview(AppContext{}, file);
        layout->addStretch(3);
        layout->addWidget(preview, 2);
        view = preview->pageView();
    }
    window.resize(size.at(0).toInt(), size.at(1).toInt());
    window.show();

    qint64 startedAt = -1;
    QTimer step;
    step.setInterval(10);
    QObject::connect(&step, &QTimer::timeout, [&] {
        if (view->display() == PdfPageView::Display::Failed)
        {
            err << u"the document could not be opened"_s << Qt::endl;
            app.exit(1);
            return;
        }
        if (view->display() != PdfPageView::Display::Pages || !view->isCurrentPageReady() || view->isRendering())
            return;
        // Shown: once the fade from the progress indicator to the page has ended, nothing should happen.
        step.stop();
        QTimer::singleShot(PdfPageView::fadeMilliseconds + 100, &app, [&] {
            startedAt = processNanoseconds();
            QTimer::singleShot(seconds * 1000, &app, [&] {
                const double used = double(processNanoseconds() - startedAt) / (seconds * 1e9) * 100;
                out << u"processor time at rest: "_s << QString::number(used, 'f', 2) << u" % of one core"_s
                    << Qt::endl;
                app.quit();
            });
        });
    });
    step.start();
    return app.exec();
}
