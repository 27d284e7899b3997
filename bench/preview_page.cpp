// One framed page as the previews render it, as a whole process: open the PDF, render page N with its
// frame as PNG at the previews' pixel size, write the PNG to a file.
//   bench_preview_page FILE.pdf PAGE OUT.png
#include "utils/bordered_pdf_page_renderer.h"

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
    if (arguments.size() != 4)
    {
        err << u"usage: bench_preview_page FILE.pdf PAGE OUT.png"_s << Qt::endl;
        return 2;
    }
    QPdfDocument document;
    document.load(arguments.at(1));
    const std::optional<BorderedPageImage> page = borderedPdfPageRenderer(document, arguments.at(2).toInt());
    QFile out(arguments.at(3));
    if (!page || !out.open(QIODevice::WriteOnly) || out.write(page->bytes) != page->bytes.size())
    {
        err << u"the page could not be rendered or written"_s << Qt::endl;
        return 1;
    }
    return 0;
}
