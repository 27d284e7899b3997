#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Hands out clients of the fax service. It owns the user-agent text "Brevimo UI v{version}" that every
// request carries; the text is absent until init() has completed.
class VezOreClientFactory
{
public:
    QCoro::Task<void> init(QString version);
    QCoro::Task<void> init();

    const std::optional<QString>& userAgent() const { return _userAgent; }

private:
    std::optional<QString> _userAgent;
};
