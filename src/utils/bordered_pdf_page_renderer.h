#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

class QPdfDocument;

// One framed page as the previews show it: the page rendered at twice its size in page units, with a grey
// frame over its outermost four rows and columns.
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
    // Filled in by PreviewDocument's worker only, so the UI thread just draws: the framed page on white
    // paper (opaque, cheap to draw) when the view asked for the full size, or else that page scaled with
    // area averaging to the size the view asked for.
    QImage paper;
    QImage screen;
};

// The pixel size a page of the given size in page units is rendered at: twice each side, cut (not rounded)
// to a whole number.
QSize borderedPageImageSize(QSizeF pagePointSize);

// Draws the page frame onto a rendered page: four 4-pixel lines in grey (150, 150, 150), without
// antialiasing, centred 2 pixels inside the edges, clipped to the image. The frame covers the outermost 4
// rows and columns except the corner pixels (0, 0), (1, 0), (0, 1), (1, 1), (w - 1, 0), (w - 1, 1),
// (0, h - 1), (1, h - 1) and (w - 1, h - 1), which keep their rendered colour.
void drawPageFrame(QImage& image);

// Renders page `pageNumber` (1-based) of a loaded document with its frame and encodes it as PNG. Blocking
// (a large page takes tens of milliseconds to render and encode) and free of widgets and pixmaps, so it is
// called from the worker thread that owns the document, never from the UI thread. Returns nothing when
// the document is not loaded, the page does not exist, or the page cannot be rendered or encoded.
// The page keeps the PDF renderer's own background: what the page does not paint stays transparent, so
// a view paints white paper beneath the image.
std::optional<BorderedPageImage> borderedPdfPageRenderer(QPdfDocument& document, int pageNumber);
