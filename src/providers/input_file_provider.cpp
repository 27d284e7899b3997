/*
 * Holds the path of the input document and derives the document's title and the PDF path from its
 * text alone, without opening the file.
 */
#include "providers/input_file_provider.h"

#include "utils/exception.h"

#include <QRegularExpression>

InputFileProvider::InputFileProvider(std::optional<QString> inputFile, QObject* parent)
    : QObject(parent), _inputFile(std::move(inputFile))
{
}

void InputFileProvider::setInputFile(std::optional<QString> inputFile)
{
    _inputFile = std::move(inputFile);
    // Emitted after the assignment, so a directly connected slot already reads the new path.
    Q_EMIT changed();
}

std::optional<QString> InputFileProvider::documentName() const
{
    if (!_inputFile)
        return std::nullopt;
    return documentNameOf(*_inputFile);
}

std::optional<QString> InputFileProvider::documentNameOf(const QString& path)
{
    // The title is the longest run without path separators before "-{digits}.pdf"; not anchored.
    static const QRegularExpression jobFileName(QStringLiteral(R"re(([^\\/]*)\-[0-9]+\.pdf)re"));
    // The greedy group gives up only the last number: "jobs/Bericht-2024-17.pdf" yields
    // "Bericht-2024".
    const QRegularExpressionMatch match = jobFileName.match(path);
    if (!match.hasMatch())
        return std::nullopt;
    // A present but empty title stays present.
    QString title = match.captured(1);
    if (title.isNull())
        title = QLatin1String("");
    return title;
}

// Nothing is awaited here, so the task is finished when the call returns; a failure is stored in
// it and thrown where it is awaited.
QCoro::Task<QString> InputFileProvider::getPdfFile() const
{
    if (!_inputFile)
        throw Exception(QStringLiteral("Kein Eingabedokument vorhanden"));
    const QString path = *_inputFile;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseSensitive))
        throw Exception(u"Unknown file type " % path);
    co_return path;
}

std::optional<QString> InputFileProvider::fromArguments(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments.first();
}
