/*
 * Puts the facts into one text, line by line, with absent values written out so that no line drops
 * out.
 */
#include "updates/support_text.h"

namespace {
QString orNull(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("null"));
}

// Numbers only: for a QString the plain overload above wins. A value of 8 gives "8", an absent one
// "null", so the memory line can read "null MB".
template <typename Number>
QString orNull(const std::optional<Number>& value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}
} // namespace

QString supportText(const QString& version, const QString& revision, const SystemInfo::Facts& facts,
                    const QString& apiEndpoint, const std::optional<QString>& inputFile)
{
    return u"Version: " % version % u"\nRevision: " % revision % u"\nSystem: " % orNull(facts.osName) % u" (" %
           orNull(facts.osDisplayVersion) % u")\nSystem-Memory: " % orNull(facts.memoryMb) % u" MB\nCPU-Cores: " %
           orNull(facts.cpuCores) % u"\nBenutzer: " % orNull(facts.loginName) % u"\nAPI-Endpoint: " % apiEndpoint %
           u"\nPDF-Datei: " % inputFile.value_or(QString());
}
