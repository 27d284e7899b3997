/*
 * Turns one page of a PDF into a framed image and, on request, a PNG record of it. The pixel size
 * is settled first, from the caller's wish or the page's own size, and capped by the budget; the
 * page is then rendered, framed in place and encoded. A failed step yields a null image or an
 * empty optional and ends the work.
 */
#include "utils/bordered_pdf_page_renderer.h"

#include <QBuffer>
#include <QColor>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>
#include <QRect>
#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
constexpr int frameInset = 2;
constexpr int frameThickness = 4;
const QColor frameColour(150, 150, 150);

// A straight aliased line of frameThickness pixels: a horizontal one at row y covers rows y - 2 to y + 1,
// a vertical one at column x covers columns x - 2 to x + 1; both include their end points.
QRect horizontalLine(int x1, int x2, int y)
{
    // QRect counts both corners as inside, hence the - 1: y = 2 gives rows 0 to 3.
    return QRect(QPoint(std::min(x1, x2), y - frameThickness / 2),
                 QPoint(std::max(x1, x2), y + frameThickness / 2 - 1));
}

QRect verticalLine(int x, int y1, int y2)
{
    return QRect(QPoint(x - frameThickness / 2, std::min(y1, y2)),
                 QPoint(x + frameThickness / 2 - 1, std::max(y1, y2)));
}

// The PNG writer's quality 80 means zlib level 1: a framed A4 page encodes in about two thirds of the time
// the default level takes, for a file under twice as large.
constexpr int pngWriterQuality = 80;
} // namespace

QSize withinPixelBudget(QSize size)
{
    if (size.isEmpty())
        return size;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels <= pagePixelBudget)
        return size;
    // The area shrinks with the square of the factor, hence the root: 28,800 x 28,800 pixels give
    // about 0.2196 and so 6324 x 6324, just under 40 million.
    const double factor = std::sqrt(double(pagePixelBudget) / double(pixels));
    return QSize(std::max(1, int(size.width() * factor)), std::max(1, int(size.height() * factor)));
}

QSize borderedPageImageSize(QSizeF pagePointSize)
{
    const auto cut = [](qreal side) {
        const qreal doubled = std::trunc(side * 2);
        // An A4 page of 595.28 x 841.89 points becomes 1190 x 1683. A side that is zero, NaN or
        // beyond the limit becomes 0, which leaves the size empty, and renderFramedPage then
        // returns a null image.
        return doubled > 0 && doubled < 1e6 ? int(doubled) : 0;
    };
    return withinPixelBudget(QSize(cut(pagePointSize.width()), cut(pagePointSize.height())));
}

void drawPageFrame(QImage& image)
{
    if (image.isNull())
        return;
    const int w = image.width();
    const int h = image.height();
    const int d = frameInset;
    const QRect bounds = image.rect();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // For w = 1190 the right line is centred on column 1188 and covers 1186 to 1189, the last
    // four.
    for (const QRect& line : {horizontalLine(d, w - d, d), horizontalLine(d, w - d, h - d), verticalLine(d, d, h - d),
                              verticalLine(w - d, d, h - d)})
        painter.fillRect(line & bounds, frameColour);
}

QImage renderFramedPage(QPdfDocument& document, int pageNumber, QSize size)
{
    if (document.status() != QPdfDocument::Status::Ready || pageNumber < 1 || pageNumber > document.pageCount())
        return {};
    const int pageIndex = pageNumber - 1;
    // The default QSize is -1 x -1 and so invalid, which selects the page's own size; 0 x 0 is
    // valid but empty and is refused below.
    size = size.isValid() ? withinPixelBudget(size) : borderedPageImageSize(document.pagePointSize(pageIndex));
    if (size.isEmpty() || document.pagePointSize(pageIndex).isEmpty())
        return {};
    QImage image = document.render(pageIndex, size);
    if (image.isNull() || image.size() != size)
        return {};
    drawPageFrame(image);
    return image;
}

std::optional<BorderedPageImage> borderedPdfPageRenderer(QPdfDocument& document, int pageNumber, QSize size)
{
    QImage image = renderFramedPage(document, pageNumber, size);
    if (image.isNull())
        return std::nullopt;

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(pngWriterQuality);
    if (!writer.write(image))
        return std::nullopt;

    BorderedPageImage result;
    result.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    result.pageNumber = pageNumber;
    result.width = image.width();
    result.height = image.height();
    result.bytes = std::move(bytes);
    result.format = u"png"_s;
    result.quality = 100;
    // Moved last, as width and height are read from it above.
    result.image = std::move(image);
    return result;
}
