#include "app/async.h"
#include "app/my_app.h"
#include "app/window_setup.h"
#include "providers/input_file_provider.h"
#include "utils/build_settings.h"
#include "utils/fax_api_client_factory.h"
#include "utils/memory_tuning.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <memory>

namespace {

// With BREVIMO_EXIT_WHEN_READY set (to anything but empty or 0), the program ends with exit code 0 once
// the main screen has been painted for the first time: the start-up benchmark measures the way from
// launch to a usable window this way. Arguments stay untouched (the first one is the input path).
class ExitWhenReady : public QObject
{
public:
    static bool requested()
    {
        const QByteArray value = qgetenv("BREVIMO_EXIT_WHEN_READY");
        return !value.isEmpty() && value != "0";
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!_done && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("mainScreen"))
        {
            _done = true;
            // After this paint has reached the screen.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    bool _done = false;
};

QCoro::Task<void> start(QWidget* window, VezOreClientFactory* clients, std::unique_ptr<MyApp>* app)
{
    // The window set-up goes on by itself while the app root starts.
    runDetached(setUpWindow(window));
    co_await clients->init();
    const std::optional<QString> inputPath = InputFileProvider::fromArguments(QApplication::arguments().mid(1));
    *app = std::make_unique<MyApp>(inputPath, clients, MyApp::Options::system(), window);
}

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::returnLargeBuffersToTheSystem();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevimo"));
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationVersion(BuildSettings::version());
    MyApp::installGermanLanguage();
    Theme::apply(application);

    ExitWhenReady exitWhenReady;
    if (ExitWhenReady::requested())
        application.installEventFilter(&exitWhenReady);

    QWidget window;
    VezOreClientFactory clients;
    std::unique_ptr<MyApp> app;
    QTimer::singleShot(0, &application, [&window, &clients, &app] { runDetached(start(&window, &clients, &app)); });
    const int exitCode = QApplication::exec();
    app.reset();
    return exitCode;
}
