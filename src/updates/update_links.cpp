/*
 * Decides which addresses may be fetched or opened, giving a German sentence as the refusal and an
 * empty optional as consent. Text is screened for network paths before it is parsed, then scheme,
 * host and encryption are checked in turn; a redirect target goes through the same chain after one
 * rule of its own.
 */
#include "updates/update_links.h"

#include "utils/loopback_host.h"

namespace {
const QString onlyHttps = QStringLiteral("; erlaubt sind nur https-Adressen.");
} // namespace

std::optional<QString> UpdateLinks::downloadRefusal(const QString& link, bool loopbackHttp)
{
    const QString trimmed = link.trimmed();
    // Tested on the text because a parsed "//server/x" merely lacks a scheme and would be reported
    // as invalid.
    if (trimmed.startsWith(u"\\\\") || trimmed.startsWith(u"//") || trimmed.startsWith(u"\\/") ||
        trimmed.startsWith(u"/\\"))
        return u"Die Download-Adresse ist ein Netzwerkpfad" % onlyHttps;
    return downloadRefusal(QUrl(link, QUrl::StrictMode), loopbackHttp);
}

std::optional<QString> UpdateLinks::downloadRefusal(const QUrl& link, bool loopbackHttp)
{
    const QString scheme = link.scheme().toLower();
    if (scheme == u"file")
        return u"Die Download-Adresse verweist auf eine Datei (file:)" % onlyHttps;
    if (!link.isValid() || scheme.isEmpty())
        return QStringLiteral("Die Download-Adresse ist ungültig.");
    if (scheme != u"https" && scheme != u"http")
        return u"Die Download-Adresse hat das Schema " % scheme % u":" % onlyHttps;
    if (link.host().isEmpty())
        return QStringLiteral("Die Download-Adresse nennt keinen Server.");
    if (scheme == u"http" && !(loopbackHttp && isLoopbackHost(link.host())))
        return u"Die Download-Adresse ist nicht verschlüsselt (http:)" % onlyHttps;
    return std::nullopt;
}

std::optional<QString> UpdateLinks::redirectRefusal(const QUrl& from, const QUrl& to, bool loopbackHttp)
{
    // Needed on its own: with loopbackHttp set, downloadRefusal would accept a loopback http
    // target even after https.
    if (from.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
        to.scheme().compare(u"http", Qt::CaseInsensitive) == 0)
        return u"Die Download-Adresse leitet von https auf eine unverschlüsselte Adresse (http:) weiter" % onlyHttps;
    return downloadRefusal(to, loopbackHttp);
}

bool UpdateLinks::isWebLink(const QUrl& link)
{
    const QString scheme = link.scheme().toLower();
    return link.isValid() && !link.host().isEmpty() && (scheme == u"https" || scheme == u"http");
}
