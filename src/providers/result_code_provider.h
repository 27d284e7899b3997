#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

// German messages for the result codes the fax service reports, from the asset error_codes.json:
// an object that maps a code in decimal to an entry with the text member "messageGerman".
class ResultCodeProvider : public QObject
{
    Q_OBJECT

public:
    static inline const QString assetPath = QStringLiteral(":/assets/error_codes.json");

    explicit ResultCodeProvider(QObject* parent = nullptr);
    ~ResultCodeProvider() override;

    // Fails with the read or decoding error, or a TypeError when the top level is not an object; the
    // messages then stay unloaded.
    QCoro::Task<void> load(QString path = assetPath);
    bool isLoaded() const { return _resultCodes != nullptr; }

    // The message for a code in decimal; nothing when the code is not listed, its entry has no text
    // "messageGerman", or the messages are not loaded.
    std::optional<QString> getMessageGerman(const QString& code) const;

Q_SIGNALS:
    // Part of the shared state objects; the messages never change once loaded, so it is never emitted.
    void changed();

private:
    // Null until loaded.
    std::unique_ptr<const nlohmann::json> _resultCodes;
};
