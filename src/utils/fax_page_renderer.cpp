#include "utils/fax_page_renderer.h"

#include "utils/bordered_pdf_page_renderer.h"

#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

QSize faxPageImageSize(QSizeF pagePointSize)
{
    if (pagePointSize.isEmpty() || !std::isfinite(pagePointSize.width()) || !std::isfinite(pagePointSize.height()))
        return {};
    const double lines =
        pagePointSize.height() * (double(faxLineDots) / pagePointSize.width()) * faxVerticalDpi / faxHorizontalDpi;
    // A page of absurd proportions is cut down by the budget below, not here.
    const int rows = int(std::clamp(std::lround(lines), 1l, long(pagePixelBudget)));
    return withinPixelBudget(QSize(faxLineDots, rows));
}

namespace {

// The lightness of each pixel of row `y` on white paper, the row read through `columns` (the source column
// of each result column).
void lightnessOnPaper(const QImage& source, int y, const std::vector<int>& columns, std::vector<int>& row)
{
    const auto* pixels = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    const bool premultiplied = source.format() == QImage::Format_ARGB32_Premultiplied;
    for (size_t x = 0; x < columns.size(); ++x)
    {
        const QRgb pixel = pixels[columns[x]];
        const int alpha = qAlpha(pixel);
        const int grey = qGray(pixel);
        // What the pixel's transparency lets through is white paper.
        row[x] = premultiplied ? grey + 255 - alpha : (grey * alpha + 255 * (255 - alpha) + 127) / 255;
    }
}

} // namespace

QImage ditherToBlackAndWhite(const QImage& image, QSize size)
{
    if (image.isNull())
        return {};
    if (!size.isValid())
        size = image.size();
    QImage source = image;
    if (source.format() != QImage::Format_ARGB32 && source.format() != QImage::Format_ARGB32_Premultiplied &&
        source.format() != QImage::Format_RGB32)
        source = source.convertToFormat(QImage::Format_ARGB32);
    if (size.height() != source.height())
        source = source.scaled(source.width(), size.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const int width = size.width();
    const int height = size.height();
    QImage result(size, QImage::Format_Mono);
    if (result.isNull() || source.isNull())
        return {};
    result.setColorCount(2);
    result.setColor(0, qRgb(255, 255, 255));
    result.setColor(1, qRgb(0, 0, 0));
    result.fill(0);

    // Each result column shows the source column under its centre: widening repeats columns, never skips one.
    std::vector<int> columns(size_t(width), 0);
    for (int x = 0; x < width; ++x)
        columns[size_t(x)] = std::min(source.width() - 1, int((2 * qint64(x) + 1) * source.width() / (2 * width)));
    std::vector<int> lightness(size_t(width), 0);
    // The error carried into this row and the next, in sixteenths of a grey step, with a spare entry at
    // either end so that the neighbours of the first and last pixel need no test.
    std::vector<int> current(size_t(width) + 2, 0);
    std::vector<int> next(size_t(width) + 2, 0);
    for (int y = 0; y < height; ++y)
    {
        lightnessOnPaper(source, y, columns, lightness);
        uchar* bits = result.scanLine(y);
        const bool forward = y % 2 == 0;
        const int step = forward ? 1 : -1;
        int* here = current.data() + 1;
        int* below = next.data() + 1;
        for (int i = 0; i < width; ++i)
        {
            const int x = forward ? i : width - 1 - i;
            const int wanted = lightness[size_t(x)] * 16 + here[x];
            const bool black = wanted < 128 * 16;
            if (black)
                bits[x >> 3] |= uchar(0x80 >> (x & 7));
            const int error = wanted - (black ? 0 : 255 * 16);
            // 7/16 ahead in this row, 3/16 behind, 5/16 below and 1/16 ahead in the next row.
            here[x + step] += error * 7 / 16;
            below[x - step] += error * 3 / 16;
            below[x] += error * 5 / 16;
            below[x + step] += error / 16;
        }
        std::swap(current, next);
        std::fill(next.begin(), next.end(), 0);
    }
    return result;
}

QImage renderFaxPage(QPdfDocument& document, int pageNumber)
{
    if (document.status() != QPdfDocument::Status::Ready || pageNumber < 1 || pageNumber > document.pageCount())
        return {};
    const int pageIndex = pageNumber - 1;
    const QSize size = faxPageImageSize(document.pagePointSize(pageIndex));
    if (size.isEmpty())
        return {};
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Grayscale |
                           QPdfDocumentRenderOptions::RenderFlag::TextAliased |
                           QPdfDocumentRenderOptions::RenderFlag::PathAliased);
    // QtPdf draws aliased lines unbroken only at the same scale across and down: with the fax's closer lines
    // a thin slanting line loses a dot every hundred or so. So the page is drawn at the scale of its lines,
    // a little narrower than the fax line, and then widened to it by repeating columns, which keeps every
    // stroke in one piece.
    const QSize square(std::max(1, int(std::lround(double(size.width()) * faxVerticalDpi / faxHorizontalDpi))),
                       size.height());
    const QImage grey = document.render(pageIndex, square, options);
    if (grey.isNull() || grey.size() != square)
        return {};
    return ditherToBlackAndWhite(grey, size);
}
