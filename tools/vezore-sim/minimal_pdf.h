#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace VezOreSim {

// Small but complete PDF documents for the jobs of the demo: A4 pages with lines of text in Helvetica.
class MinimalPdf
{
public:
    // One page per entry, each showing its lines from the top; the first line of a page is larger.
    // Characters outside Latin-1 (except "€") are shown as "?".
    static QByteArray build(const QList<QStringList>& pages);

    // The number of page objects in a PDF document, found by their "/Type /Page" entries, at least 1.
    static int pageCount(const QByteArray& pdf);
};

} // namespace VezOreSim
