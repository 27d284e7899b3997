#include "app/splash_screen.h"

#include "app/early_version_check.h"
#include "providers/config.h"
#include "providers/result_code_provider.h"
#include "ui/async.h"
#include "utils/build_settings.h"
#include "utils/log.h"
#include "vezOre/client_factory.h"
#include "widgets/kit/app_bar.h"
#include "widgets/kit/error_dialog.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/progress_spinner.h"
#include "widgets/updates/update_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

SplashScreen::SplashScreen(AppContext app, std::function<void()> onFinished, QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _onFinished(std::move(onFinished))
{
    setObjectName(QStringLiteral("splashScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(this));
    layout->addStretch();
    layout->addWidget(new ProgressSpinner(this), 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    _status = plainLabel(_statusText, this);
    _status->setObjectName(QStringLiteral("splashStatus"));
    _status->setAlignment(Qt::AlignCenter);
    layout->addWidget(_status);
    layout->addStretch();

    _start();
}

void SplashScreen::_setStatusText(const QString& text)
{
    _statusText = text;
    _status->setText(text);
}

void SplashScreen::_start()
{
    // A further window of the process finds the shared configuration loaded already; its own messages and
    // the version check are still ahead of it.
    const bool loaded = _app.config->loaded();
    if (!loaded)
        _setStatusText(QStringLiteral("Lade Konfiguration ..."));
    // After the first frame, so that even a load that fails at once is reported over a visible screen.
    QTimer::singleShot(0, this, [this, loaded] {
        if (loaded)
            runDetached(_checkVersion());
        else
            runDetached(_load());
    });
}

QCoro::Task<void> SplashScreen::_load()
{
    QPointer<SplashScreen> self(this);
    const Outcome<void> loaded = co_await captured(_app.config->load());
    if (!self)
        co_return;
    if (!loaded)
    {
        // The store stays as it is on disk; the program cannot go on without its accounts. The details
        // name the file also when the failure is about one of its entries.
        const QString& path = _app.config->settingsPath();
        QString details = loaded.failureText();
        if (!details.contains(path))
            details += u"\nEinstellungsdatei: " % path;
        co_await _fail(QStringLiteral("Die Konfiguration konnte nicht geladen werden.\n"
                                      "Bitte wenden Sie sich an den Support."),
                       details);
        co_return;
    }
    co_await _checkVersion();
}

QCoro::Task<void> SplashScreen::_checkVersion()
{
    QPointer<SplashScreen> self(this);
    const Outcome<void> messages = co_await captured(_app.resultCodes->load());
    if (!self)
        co_return;
    if (!messages)
    {
        co_await _fail(QStringLiteral("Die Meldungstexte des Programms konnten nicht geladen werden.\n"
                                      "Bitte installieren Sie das Programm neu."),
                       messages.failureText());
        co_return;
    }

    _setStatusText(QStringLiteral("Überprüfe Version ..."));
    const QString version = BuildSettings::version();
    Log::d(QStringLiteral("Check version: ") + version);
    // The first window finds its check sent as the program started.
    std::optional<QCoro::Task<Outcome<VersionData>>> early = EarlyVersionCheck::take();
    QCoro::Task<Outcome<VersionData>> check =
        early ? std::move(*early) : captured(_app.clients->withClient({}, [version](const Client& client) {
            return client.checkVersion(version);
        }));
    const Outcome<VersionData> data = co_await std::move(check);
    if (!self)
        co_return;
    if (!data)
    {
        co_await _fail(QStringLiteral("Konnte keine Verbindung zum Brevimo aufbauen.\n"
                                      "Bitte überprüfen Sie Ihre Internetverbindung und versuchen es erneut."),
                       data.failureText());
        co_return;
    }
    if (data->isCurrent())
    {
        _onFinished();
        co_return;
    }
    const bool answer = co_await UpdateDialog::showAsync(this, *data, _app.systemActions);
    Log::d(QStringLiteral("UpdateDialog response: ") + (answer ? QStringLiteral("true") : QStringLiteral("false")));
    if (self && !answer)
        _onFinished();
}

QCoro::Task<void> SplashScreen::_fail(QString message, QString details)
{
    const SystemActions system = _app.systemActions;
    co_await showErrorDialog(this, message, details);
    system.exit(1);
}
