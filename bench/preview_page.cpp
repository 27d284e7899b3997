// One framed page as the previews render it, as a whole process: open the PDF, render page N with its
// frame as PNG at the previews' pixel size, write the PNG to a file. With "fax": page N in the fax view
// instead, at the fax's dots and lines in black and white, written as PNG.
//   bench_preview_page FILE.pdf PAGE OUT.png [fax]
#include "utils/bordered_pdf_page_renderer.h"
#include "utils/fax_page_renderer.h"

#include <QFile>
#include <QGuiApplication>
#include <QPdfDocument>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    const bool fax = arguments.size() == 5 && arguments.at(4) == u"fax"_s;
    if (arguments.size() != 4 && !fax)
    {
        err << u"usage: bench_preview_page FILE.pdf PAGE OUT.png [fax]"_s << Qt::endl;
        return 2;
    }
    QPdfDocument document;
    document.load(arguments.at(1));
    if (fax)
    {
        const QImage page = renderFaxPage(document, arguments.at(2).toInt());
        if (page.isNull() || !page.save(arguments.at(3), "png"))
        {
            err << u"the page could not be rendered or written"_s << Qt::endl;
            return 1;
        }
        return 0;
    }
    const std::optional<BorderedPageImage> page = borderedPdfPageRenderer(document, arguments.at(2).toInt());
    QFile out(arguments.at(3));
    if (!page || !out.open(QIODevice::WriteOnly) || out.write(page->bytes) != page->bytes.size())
    {
        err << u"the page could not be rendered or written"_s << Qt::endl;
        return 1;
    }
    return 0;
}
