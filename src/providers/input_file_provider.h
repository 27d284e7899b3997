#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// The input document: the print job that the printer side handed over as the first command-line
// argument, kept in the exact form of the argument.
class InputFileProvider : public QObject
{
    Q_OBJECT

public:
    explicit InputFileProvider(std::optional<QString> inputFile, QObject* parent = nullptr);

    const std::optional<QString>& inputFile() const { return _inputFile; }
    // Announces changed() on every write, also when the value stays the same.
    void setInputFile(std::optional<QString> inputFile);

    // The title that a job file name "{title}-{number}.pdf" carries; absent when the path has no such name.
    std::optional<QString> documentName() const;
    static std::optional<QString> documentNameOf(const QString& path);

    // Completes with the path when it names a PDF file (by its ".pdf" ending, case-sensitive); fails
    // with "Unknown file type {path}" otherwise. Only to be called while an input document is set.
    QCoro::Task<QString> getPdfFile() const;

    // The input path that a start with these arguments (program name excluded) takes: the first one.
    static std::optional<QString> fromArguments(const QStringList& arguments);

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> _inputFile;
};
