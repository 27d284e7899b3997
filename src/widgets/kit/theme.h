#pragma once

#include <QColor>
#include <QString>

class QApplication;
class QPainter;
class QRectF;
class QWidget;

// The program's look: the brand colour as primary colour (tab labels, field labels and underlines,
// buttons, scroll bar thumbs), a white background and a compact app bar. Every colour of the screens is
// named here by its role; no screen writes a colour of its own.
namespace Theme {
inline constexpr QRgb brand = 0xFF4D87C7;
inline constexpr int appBarHeight = 30;

QColor brandColor();
// The brand colour at `opacity` over white, as an opaque colour.
QColor brandTint(double opacity);
QColor errorColor();

// Text and strokes on a coloured ground: the app bar, primary buttons, the inside of filled symbols.
QColor onColour();
// The background of windows, fields and cards.
QColor surface();
// Text: the main text of cards, secondary lines (names, keys, symbols of small buttons), muted lines
// (dates and counts in cards), disabled or waiting text, and the faintest text (days outside the month).
QColor primaryText();
QColor secondaryText();
QColor mutedText();
QColor disabledText();
QColor faintText();
// The ordinary text colour where none is at hand.
QColor defaultText();
// The line under a field.
QColor fieldLine();
// Dividers between parts of a screen, and the edge of the list cards.
QColor divider();
// The edge of the cards that are picked or removed (recipients, addresses, accounts).
QColor cardBorder();
// The edge of the boxes that hold those cards.
QColor boxBorder();
// The background of a card or button that cannot be used.
QColor disabledSurface();
// The background of good news (the introduction after a valid key).
QColor successTint();
// The colours of job states and delivery results.
QColor statusBlue();
QColor statusRed();
QColor statusGreen();
// The link of the introduction's help page.
QColor helpLink();
// The dark text drawn on a light symbol.
QColor inkOnLight();
// The note drawn where a page could not be rendered.
QColor pageNote();
// Over the window behind an overlay dialog.
QColor scrim();
// Under a small button in a card while the pointer is over it.
QColor hoverShade();
// The translucent zoom button over the pages, and under the pointer.
QColor zoomButton();
QColor zoomButtonHover();
// Under an app bar button while the pointer is over it.
QColor onBrandHover();
// Under a text button while the pointer is over it or it has the focus; under a highlighted list row.
QColor buttonHover();
QColor buttonFocus();
QColor rowHighlight();

// A style sheet with the named colours put in: "{brand}", "{secondaryText}", … stand for the colours of
// the same name (an opaque one as #rrggbb, a translucent one as rgba(r, g, b, a)).
QString sheet(QString withNames);

// The one card frame: a rounded card with a one-pixel edge. `frame` is where the edge is stroked.
void paintCard(QPainter* painter, const QRectF& frame, const QColor& edge, const QColor& fill);
// The same card as a style sheet for the QFrame named `objectName` (white, with the cards' edge).
QString cardSheet(const QString& objectName);
// The box that holds a list of cards, as a style sheet for the QFrame named `objectName`.
QString boxSheet(const QString& objectName);

// The large text of dialog titles and headings, and the small text of details.
void useTitleFont(QWidget* widget);
void useSmallFont(QWidget* widget);

QString styleSheet();
void apply(QApplication& application);
} // namespace Theme
