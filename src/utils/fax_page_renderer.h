#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>

class QPdfDocument;

// A page as the recipient's fax machine prints it. The machine prints every line with 1728 dots (its line of
// 215 mm at 204 dots per inch) and 196 lines per inch; the sending side fits the page's width to that line.
// So an A4 page comes out 1728 dots across, and its lines lie a little closer than its dots (the dots are
// not square: drawn with the page's proportions, a fax image is stretched 204 / 196 in height).
inline constexpr int faxLineDots = 1728;
inline constexpr int faxHorizontalDpi = 204;
inline constexpr int faxVerticalDpi = 196;

// The dots across and the lines of a page of the given size in page units (points) as a fax: faxLineDots
// across, and as many lines as the page's height takes at the same scale and the fax's line spacing (at
// least one); kept within the pixel budget. Empty for an empty page.
QSize faxPageImageSize(QSizeF pagePointSize);

// Reduces an image to black and white by error diffusion (Floyd–Steinberg, the rows taken in alternating
// directions): each pixel's lightness on white paper (transparent parts count as white) becomes black below
// half, white otherwise, and what that rounding got wrong is passed on to the neighbours not yet done, so an
// area keeps its mean lightness: a 50 % grey turns into half black dots. The result is a Format_Mono image
// whose colour 0 is white and colour 1 black, of the image's size, or of `size` when one is given: then each
// dot shows the pixel under its centre (a widened image repeats columns and never skips one).
QImage ditherToBlackAndWhite(const QImage& image, QSize size = {});

// Renders page `pageNumber` (1-based) of a loaded document as a fax: at faxPageImageSize, in greys, with text
// and lines aliased (a thin line stays one connected run of dots instead of light greys that fall apart into
// scattered dots), then reduced to black and white by ditherToBlackAndWhite. The page is drawn at the scale
// of the fax's lines both ways and widened to the fax line by repeating columns (see the source). A null image when the
// document is not loaded, the page does not exist or cannot be rendered. Blocking (tens of milliseconds), free of
// widgets and pixmaps: called in the thread that owns the document.
QImage renderFaxPage(QPdfDocument& document, int pageNumber);
