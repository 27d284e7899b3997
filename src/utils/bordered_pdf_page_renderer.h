#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

class QPdfDocument;

// One framed page as the previews show it: the page rendered at twice its size in page units (or at the size
// a view asked for), with a grey frame over its outermost four rows and columns.
struct BorderedPageImage
{
    QString id;         // identity of this rendered image (unique per render)
    int pageNumber = 0; // 1-based
    int width = 0;      // pixels
    int height = 0;     // pixels
    QByteArray bytes;   // the framed image, PNG encoded
    QString format;     // "png"
    int quality = 100;
    QImage image; // the same framed pixels, decoded, so a view can show them without decoding the PNG
    // Filled in by PreviewDocument's worker only, so the UI thread just draws: the framed page on white paper
    // (opaque, cheap to draw). A page rendered at the size a view asked for carries only this image (no PNG
    // and no transparent copy).
    QImage paper;
};

// The most pixels one rendered page may have (160 MB as a 32-bit image). A larger render is scaled down to it,
// keeping the page's proportions, so that a page of absurd size (a PDF may give 14,400 x 14,400 points)
// cannot make one render take gigabytes.
inline constexpr qint64 pagePixelBudget = 40'000'000;

// `size` scaled down, keeping its proportions, to at most pagePixelBudget pixels (each side cut to a whole
// number, at least 1); a size within the budget is returned as it is.
QSize withinPixelBudget(QSize size);

// The pixel size a page of the given size in page units is rendered at: twice each side, cut (not rounded)
// to a whole number, then kept within the pixel budget.
QSize borderedPageImageSize(QSizeF pagePointSize);

// Draws the page frame onto a rendered page: four 4-pixel lines in grey (150, 150, 150), without
// antialiasing, centred 2 pixels inside the edges, clipped to the image. The frame covers the outermost 4
// rows and columns except the corner pixels (0, 0), (1, 0), (0, 1), (1, 1), (w - 1, 0), (w - 1, 1),
// (0, h - 1), (1, h - 1) and (w - 1, h - 1), which keep their rendered colour.
void drawPageFrame(QImage& image);

// Renders page `pageNumber` (1-based) of a loaded document with its frame, at `size` pixels when a size is
// given (the size a view shows the page at; kept within the pixel budget), else at borderedPageImageSize. The
// frame is drawn on the image as rendered, at that size. A null image when the document is not loaded, the
// page does not exist or cannot be rendered. Blocking, like borderedPdfPageRenderer.
QImage renderFramedPage(QPdfDocument& document, int pageNumber, QSize size = {});

// Renders page `pageNumber` (1-based) of a loaded document with its frame, as renderFramedPage does, and
// encodes it as PNG. Blocking
// (a large page takes tens of milliseconds to render and encode) and free of widgets and pixmaps, so it is
// called from the worker thread that owns the document, never from the UI thread. Returns nothing when
// the document is not loaded, the page does not exist, or the page cannot be rendered or encoded.
// The page keeps the PDF renderer's own background: what the page does not paint stays transparent, so
// a view paints white paper beneath the image.
std::optional<BorderedPageImage> borderedPdfPageRenderer(QPdfDocument& document, int pageNumber, QSize size = {});
