#include "app/async.h"
#include "app/my_app.h"
#include "app/window_setup.h"
#include "providers/input_file_provider.h"
#include "utils/build_settings.h"
#include "utils/fax_api_client_factory.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QTimer>

#include <memory>

namespace {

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
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevimo"));
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationVersion(BuildSettings::version());
    MyApp::installGermanLanguage();
    Theme::apply(application);

    QWidget window;
    VezOreClientFactory clients;
    std::unique_ptr<MyApp> app;
    QTimer::singleShot(0, &application, [&window, &clients, &app] { runDetached(start(&window, &clients, &app)); });
    const int exitCode = QApplication::exec();
    app.reset();
    return exitCode;
}
