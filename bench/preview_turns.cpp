// The small preview of the job creation tab on a document, offscreen, turned page by page as a user
// would, with a timer that measures how late the UI thread serves it.
//   bench_preview_turns FILE.pdf turns N   turns N pages (each turn animated as usual, the next one once
//                                          the page is shown) and prints "longest stall: X ms"
//   bench_preview_turns FILE.pdf all       visits every page (turn animation shortened to nothing) and
//                                          prints the pages visited; peak memory is measured from outside
#include "ui/app_context.h"
#include "utils/memory_tuning.h"
#include "widgets/preview/pdf_page_view.h"
#include "widgets/preview/preview_document.h"
#include "widgets/preview/small_preview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {
// Times every event the UI thread handles, so that a stall can be traced to its event (BENCH_EXPLAIN=1).
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!_explain || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (_depth++ > 0)
        {
            const bool handled = QApplication::notify(receiver, event);
            --_depth;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const int type = event->type();
        const QString name = QString::fromLatin1(receiver->metaObject()->className()) + u" "_s + receiver->objectName();
        const bool handled = QApplication::notify(receiver, event);
        --_depth;
        const qint64 took = timer.nsecsElapsed();
        if (took > 16'000'000)
            QTextStream(stderr) << u"slow: "_s << QString::number(took / 1e6, 'f', 1) << u" ms "_s << name
                                << u" event "_s << type << Qt::endl;
        if (took > _slowest)
        {
            _slowest = took;
            _slowestWhat = name + u" event "_s + QString::number(type);
        }
        return handled;
    }

    void report(QTextStream& out) const
    {
        if (_explain)
            out << u"slowest event: "_s << QString::number(_slowest / 1e6, 'f', 1) << u" ms "_s << _slowestWhat
                << Qt::endl;
    }

private:
    bool _explain = qEnvironmentVariableIsSet("BENCH_EXPLAIN");
    int _depth = 0;
    qint64 _slowest = 0;
    QString _slowestWhat;
};
} // namespace

int main(int argc, char** argv)
{
    // As the program does at its start.
    MemoryTuning::returnLargeBuffersToTheSystem();
    TimedApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.size() < 3)
    {
        err << u"usage: bench_preview_turns FILE.pdf (turns N | all)"_s << Qt::endl;
        return 2;
    }
    const bool all = arguments.at(2) == u"all"_s;
    const int wanted = all ? -1 : arguments.value(3).toInt();

    // The right column of the tab at the program's start size.
    SmallPreview preview(AppContext{}, arguments.at(1));
    preview.resize(330, 560);
    preview.show();
    PdfPageView* view = preview.pageView();
    if (all)
        view->setTurnDuration(0);

    // A 4 ms timer: each gap beyond its interval is time the UI thread was busy elsewhere.
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longest = 0;
    bool measuring = false;
    QTimer meter;
    meter.setInterval(4);
    meter.setTimerType(Qt::PreciseTimer);
    QObject::connect(&meter, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (measuring && last >= 0)
            longest = std::max(longest, now - last - 4'000'000);
        last = now;
    });
    clock.start();
    meter.start();

    int turned = 0;
    int total = 0;
    QTimer step;
    step.setInterval(1);
    QObject::connect(&step, &QTimer::timeout, [&] {
        if (view->display() == PdfPageView::Display::Failed)
        {
            err << u"the document could not be opened"_s << Qt::endl;
            app.exit(1);
            return;
        }
        if (view->display() != PdfPageView::Display::Pages || view->isTurning() || !view->isCurrentPageReady())
            return;
        if (total == 0)
        {
            total = all ? view->pageCount() - 1 : std::min(wanted, view->pageCount() - 1);
            measuring = true;
        }
        if (turned == total)
        {
            step.stop();
            if (all)
                out << u"pages visited: "_s << view->currentPage() << Qt::endl;
            else
                out << u"longest stall: "_s << QString::number(longest / 1e6, 'f', 1) << u" ms"_s << Qt::endl;
            app.report(out);
            app.quit();
            return;
        }
        ++turned;
        view->nextPage();
    });
    step.start();
    return app.exec();
}
