// The reference for the preview's memory: QtPdf alone renders every page of a document, in order, at the
// pixel size the previews use (twice the page's size in points), and keeps none of the images.
//   bench_bare_pdf_pages FILE.pdf
#include <QGuiApplication>
#include <QImage>
#include <QPdfDocument>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QPdfDocument document;
    document.load(app.arguments().value(1));
    if (document.status() != QPdfDocument::Status::Ready)
    {
        QTextStream(stderr) << u"the document could not be opened"_s << Qt::endl;
        return 1;
    }
    qint64 pixels = 0;
    for (int index = 0; index < document.pageCount(); ++index)
    {
        const QSizeF points = document.pagePointSize(index);
        const QImage image = document.render(index, QSize(int(points.width() * 2), int(points.height() * 2)));
        pixels += qint64(image.width()) * image.height();
    }
    QTextStream(stdout) << document.pageCount() << u" pages, "_s << pixels << u" pixels"_s << Qt::endl;
    return 0;
}
