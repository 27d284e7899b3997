#include "app/application_service.h"
#include "app/early_version_check.h"
#include "app/inbox_owner.h"
#include "app/my_app.h"
#include "app/window_keeper.h"
#include "providers/input_file_provider.h"
#include "ui/async.h"
#include "utils/build_settings.h"
#include "utils/memory_tuning.h"
#include "vezOre/client_factory.h"
#include "widgets/kit/theme.h"
#include "widgets/preview/pdf_page_view.h"
#include "widgets/preview/small_preview.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// With BREVIMO_EXIT_WHEN_READY set, the program ends with exit code 0 once it has painted what the value
// names: "page" the first page of the small preview (the input document shown), "page:N" that of N windows
// (each window's first page counted once), anything else but empty or 0 the main screen. The start-up
// benchmark measures the way from launch to a usable window this way, the tests a program that opens
// further windows while it runs. Arguments stay untouched (the first one is the input path).
class ExitWhenReady : public QObject
{
public:
    static bool requested() { return !value().isEmpty() && value() != "0"; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!_done && event->type() == QEvent::Paint && _isReady(watched))
        {
            _done = true;
            // After this paint has reached the screen.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    static QByteArray value() { return qgetenv("BREVIMO_EXIT_WHEN_READY"); }

    static int pagesWanted()
    {
        const QByteArray wanted = value();
        if (wanted == "page")
            return 1;
        if (!wanted.startsWith("page:"))
            return 0;
        bool number = false;
        const int count = wanted.mid(5).toInt(&number);
        return number && count > 0 ? count : 1;
    }

    bool _isReady(QObject* watched)
    {
        if (_pagesWanted == 0)
            return watched->objectName() == QLatin1String("mainScreen");
        const auto* view = qobject_cast<PdfPageView*>(watched);
        if (!view || !qobject_cast<SmallPreview*>(view->parentWidget()) || !view->isCurrentPageReady() ||
            _painted.contains(view->window()))
            return false;
        _painted.insert(view->window());
        // The benchmark renders the same page at this size for comparison.
        const QSize pixels = view->imageSize(view->currentPage());
        QTextStream(stdout) << u"first page painted: "_s << pixels.width() << u"x"_s << pixels.height() << Qt::endl;
        return _painted.size() >= _pagesWanted;
    }

    bool _done = false;
    int _pagesWanted = pagesWanted();
    QSet<const QWidget*> _painted;
};

// "--dbus-service" as the only argument: started by the session bus for a call to the program. The program
// then opens no window of its own; it waits for the calls and takes up the inbox.
bool startedAsService()
{
    return QApplication::arguments().mid(1) == QStringList{u"--dbus-service"_s};
}

// How long a program started by the bus waits without a window before it ends.
constexpr int serviceIdleMs = 10000;

QCoro::Task<void> start(VezOreClientFactory* clients, std::unique_ptr<WindowKeeper>* keeper,
                        std::optional<EarlyVersionCheck>* versionCheck)
{
    co_await clients->init();
    // The first window's version check goes out before the window is built.
    if (!startedAsService())
        versionCheck->emplace(*clients, BuildSettings::version());
    *keeper = std::make_unique<WindowKeeper>(clients, MyApp::Options::system());
    if (startedAsService())
    {
        if (!ApplicationService::publish(keeper->get()))
        {
            QTextStream(stderr) << u"Der Sitzungsbus ist nicht erreichbar oder das Programm läuft dort schon."_s
                                << Qt::endl;
            QCoreApplication::exit(1);
            co_return;
        }
    }
    else
    {
        (*keeper)->open(InputFileProvider::fromArguments(QApplication::arguments().mid(1)),
                        WindowKeeper::Origin::elsewhere);
        // With the name free, this process receives the printer's documents as well; otherwise another one does.
        if (!ApplicationService::publish(keeper->get()))
            co_return;
    }
    (*keeper)->setInboxes(ApplicationService::inboxFolders());
    (*keeper)->takeUpInbox();
    // Not before the windows: the temporary folder may be long to list.
    InboxOwner::removeLeftOvers(QDir::tempPath());
    if (startedAsService())
    {
        // Started by the bus for a request that opened nothing (refused, or nothing waiting): the program
        // does not stay on without a window. Once a window has been open, closing the last one ends it.
        auto* idle = new QTimer(qApp);
        idle->setInterval(serviceIdleMs);
        QObject::connect(idle, &QTimer::timeout, keeper->get(), [apps = keeper->get()] {
            if (apps->apps().isEmpty())
                QCoreApplication::quit();
        });
        idle->start();
    }
}

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::returnLargeBuffersToTheSystem();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevimo"));
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationVersion(BuildSettings::version());
    QGuiApplication::setDesktopFileName(QStringLiteral("de.tessaro.Brevimo"));
    MyApp::installGermanLanguage();
    Theme::apply(application);

    ExitWhenReady exitWhenReady;
    if (ExitWhenReady::requested())
        application.installEventFilter(&exitWhenReady);

    VezOreClientFactory clients;
    std::optional<EarlyVersionCheck> versionCheck;
    std::unique_ptr<WindowKeeper> keeper;
    QTimer::singleShot(0, &application,
                       [&clients, &keeper, &versionCheck] { runDetached(start(&clients, &keeper, &versionCheck)); });
    const int exitCode = QApplication::exec();
    keeper.reset();
    return exitCode;
}
