/*
 * Reads a JSON object of result codes into memory once and answers lookups from it. load() has to
 * succeed before getMessageGerman() can find anything.
 */
#include "providers/result_code_provider.h"

#include "utils/exception.h"

#include <QFile>

#include <nlohmann/json.hpp>

ResultCodeProvider::ResultCodeProvider(QObject* parent) : QObject(parent) {}

// Defined here because destroying the unique_ptr needs the complete JSON type, which the header
// only forward-declares.
ResultCodeProvider::~ResultCodeProvider() = default;

QCoro::Task<void> ResultCodeProvider::load(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(u"Die Fehlermeldungen " % path % u" können nicht gelesen werden: " % file.errorString());
    const QByteArray text = file.readAll();
    // Decoded into a local first: a parse error or a wrong top level leaves _resultCodes as it
    // was.
    nlohmann::json decoded;
    try
    {
        decoded = nlohmann::json::parse(text.constBegin(), text.constEnd());
    }
    catch (const nlohmann::json::exception& error)
    {
        throw FormatException(QString::fromUtf8(error.what()));
    }
    if (!decoded.is_object())
        throw TypeError(u"The result codes in " % path % u" are not a JSON object");
    _resultCodes = std::make_unique<const nlohmann::json>(std::move(decoded));
    co_return;
}

std::optional<QString> ResultCodeProvider::getMessageGerman(const QString& code) const
{
    if (!_resultCodes)
        return std::nullopt;
    // Keys are compared as text, so "007" does not find an entry "7".
    const auto entry = _resultCodes->find(code.toStdString());
    if (entry == _resultCodes->end() || !entry->is_object())
        return std::nullopt;
    const auto message = entry->find("messageGerman");
    if (message == entry->end() || !message->is_string())
        return std::nullopt;
    return QString::fromStdString(message->get<std::string>());
}
