#pragma once

#include "ui/app_context.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;

// The first screen of a run: loads the configuration (taking over legacy keys once), then the
// result-code messages, and asks the service whether this version may still be used. Calls
// `onFinished` when the program may go on; a failure is reported and ends the program with exit code 1.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    SplashScreen(AppContext app, std::function<void()> onFinished, QWidget* parent = nullptr);

    const QString& statusText() const { return _statusText; }

private:
    void _start();
    void _setStatusText(const QString& text);
    QCoro::Task<void> _load();
    QCoro::Task<void> _checkVersion();
    QCoro::Task<void> _fail(QString message, QString details);

    AppContext _app;
    std::function<void()> _onFinished;
    QString _statusText = QStringLiteral("Lade...");
    QLabel* _status;
};
