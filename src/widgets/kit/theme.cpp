/*
 * Holds the colour values behind the theme's roles and brings them to the widgets through the
 * application palette, style sheets and direct painting. Style sheet text carries names in braces,
 * and sheet() replaces them by calling the colour functions listed in one table; the card, box and
 * application sheets all pass through it. apply() joins the parts in a fixed order: the style, the
 * palette derived from it, then the sheet. The font helpers scale the size a widget has at the
 * moment of the call.
 */
#include "widgets/kit/theme.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace Theme {

QColor brandColor()
{
    return QColor::fromRgba(brand);
}

// Each channel moves from white towards the brand by the given share, so 0 gives white and 1 the
// brand itself. The brand's red is 77: at 0.06 it becomes 255 - 178 * 0.06 = 244.32, rounded to
// 244, and the whole colour is #f4f8fc. The opacity is not clamped, so it has to lie between 0 and
// 1.
QColor brandTint(double opacity)
{
    const QColor colour = brandColor();
    const auto mix = [opacity](int channel) { return qRound(255 - (255 - channel) * opacity); };
    return QColor(mix(colour.red()), mix(colour.green()), mix(colour.blue()));
}

namespace {
// The brand colour with an alpha of its own.
QColor brandWash(int alpha)
{
    // Unlike brandTint(), the result stays translucent and lets the ground show through. The alpha
    // runs from 0 to 255.
    QColor colour = brandColor();
    colour.setAlpha(alpha);
    return colour;
}
} // namespace

QColor errorColor()
{
    return QColor::fromRgb(0xD32F2F);
}

QColor onColour()
{
    return QColor::fromRgb(0xFFFFFF);
}

QColor surface()
{
    return QColor::fromRgb(0xFFFFFF);
}

QColor primaryText()
{
    return QColor::fromRgb(0x212121);
}

QColor secondaryText()
{
    return QColor::fromRgb(0x616161);
}

QColor mutedText()
{
    return QColor::fromRgb(0x757575);
}

QColor disabledText()
{
    return QColor::fromRgb(0x9E9E9E);
}

QColor faintText()
{
    return QColor::fromRgb(0xBDBDBD);
}

QColor defaultText()
{
    return QColor::fromRgb(0x000000);
}

QColor fieldLine()
{
    return QColor::fromRgb(0x9E9E9E);
}

QColor divider()
{
    return QColor::fromRgb(0xE0E0E0);
}

QColor cardBorder()
{
    return QColor::fromRgb(0xE3E3E3);
}

QColor boxBorder()
{
    return QColor::fromRgb(0xD6D6D6);
}

QColor disabledSurface()
{
    return QColor::fromRgb(0xF5F5F5);
}

QColor successTint()
{
    return QColor::fromRgb(0xE8F5E9);
}

QColor statusBlue()
{
    return QColor::fromRgb(0x2196F3);
}

QColor statusRed()
{
    return QColor::fromRgb(0xF44336);
}

QColor statusGreen()
{
    return QColor::fromRgb(0x4CAF50);
}

// Follows statusBlue(), so a new value there changes the link too.
QColor helpLink()
{
    return statusBlue();
}

QColor inkOnLight()
{
    return QColor::fromRgb(0x333333);
}

QColor pageNote()
{
    return QColor::fromRgb(0x969696);
}

// fromRgba takes the top byte as alpha: 0x8A is 138 of 255, so this is black at about 54 percent.
// fromRgb, used for the solid colours, ignores that byte and gives an opaque colour.
QColor scrim()
{
    return QColor::fromRgba(0x8A000000);
}

QColor hoverShade()
{
    return QColor::fromRgba(0x14000000);
}

QColor zoomButton()
{
    return QColor::fromRgba(0x46000000);
}

QColor zoomButtonHover()
{
    return QColor::fromRgba(0x6E000000);
}

QColor onBrandHover()
{
    return QColor::fromRgba(0x30FFFFFF);
}

// 26 of 255 is about 10 percent; the focus wash at 40 is about 16 percent and so stands out more
// than hovering.
QColor buttonHover()
{
    return brandWash(26);
}

QColor buttonFocus()
{
    return brandWash(40);
}

QColor rowHighlight()
{
    return brandWash(30);
}

namespace {
// name() gives #rrggbb and drops the alpha, so it serves opaque colours only. buttonHover()
// becomes rgba(77, 135, 199, 26), with the alpha on the scale up to 255.
QString cssColour(const QColor& colour)
{
    if (colour.alpha() == 255)
        return colour.name();
    return u"rgba(%1, %2, %3, %4)"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}
} // namespace

// A name that is not in the table stays in the text with its braces, so a colour used in a sheet
// needs an entry here.
QString sheet(QString withNames)
{
    using Named = std::pair<QStringView, QColor (*)()>;
    // The entries are functions, called anew for every sheet. A lambda can stand here only without
    // captures, because it has to convert to a plain function pointer.
    static const std::array named{
        Named{u"brand", brandColor},
        Named{u"brandDark", [] { return brandColor().darker(115); }},
        Named{u"tabBarBackground", [] { return brandTint(0.035); }},
        Named{u"boxBackground", [] { return brandTint(0.06); }},
        Named{u"error", errorColor},
        Named{u"onColour", onColour},
        Named{u"surface", surface},
        Named{u"primaryText", primaryText},
        Named{u"secondaryText", secondaryText},
        Named{u"mutedText", mutedText},
        Named{u"disabledText", disabledText},
        Named{u"faintText", faintText},
        Named{u"fieldLine", fieldLine},
        Named{u"divider", divider},
        Named{u"cardBorder", cardBorder},
        Named{u"boxBorder", boxBorder},
        Named{u"disabledSurface", disabledSurface},
        Named{u"successTint", successTint},
        Named{u"helpLink", helpLink},
        Named{u"zoomButton", zoomButton},
        Named{u"zoomButtonHover", zoomButtonHover},
        Named{u"onBrandHover", onBrandHover},
        Named{u"buttonHover", buttonHover},
        Named{u"buttonFocus", buttonFocus},
        Named{u"rowHighlight", rowHighlight},
    };
    // Both braces belong to the text searched for, so replacing {brand} leaves {brandDark} alone,
    // and the braces around the style rules stay as they are.
    for (const auto& [name, colour] : named)
        withNames.replace(u'{' + name.toString() + u'}', cssColour(colour()));
    return withNames;
}

// The pen and brush stay set on the painter afterwards, and its render hints are the caller's
// business. The stroke is centred on the frame, so half a pixel of it falls outside.
void paintCard(QPainter* painter, const QRectF& frame, const QColor& edge, const QColor& fill)
{
    painter->setPen(QPen(edge, 1));
    painter->setBrush(fill);
    painter->drawRoundedRect(frame, 4, 4);
}

QString cardSheet(const QString& objectName)
{
    // The selector names the object, so frames nested inside do not take on the border. The radius
    // of 4 is the one paintCard() draws.
    return sheet(u"QFrame#"_s + objectName +
                 u" { background: {surface}; border: 1px solid {cardBorder}; border-radius: 4px; }"_s);
}

QString boxSheet(const QString& objectName)
{
    return sheet(u"QFrame#"_s + objectName +
                 u" { background: {boxBackground}; border: 1px solid {boxBorder}; border-radius: 8px; }"_s);
}

namespace {
// The factor applies to the current size, so calls add up: 10 points become 15 with the title
// factor and 22.5 after a second call. The font has to be sized in points, as pointSizeF() is -1
// for one sized in pixels.
void scaleFont(QWidget* widget, double factor)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    widget->setFont(font);
}
} // namespace

void useTitleFont(QWidget* widget)
{
    scaleFont(widget, 1.5);
}

void useSmallFont(QWidget* widget)
{
    scaleFont(widget, 0.85);
}

// App bar buttons trade one pixel of padding for the focus border, and links and the recipient
// view carry a transparent border beforehand, so their content does not shift on focus. For plain
// buttons the focus rule follows the hover rule with equal weight, so a focused button under the
// pointer takes the focus colour.
QString styleSheet()
{
    return sheet(uR"(
QWidget#appBar { background: {brand}; }
QToolButton[appBarButton="true"] { border: none; padding: 2px; background: transparent; }
QToolButton[appBarButton="true"]:hover { background: {onBrandHover}; border-radius: 4px; }
QToolButton[appBarButton="true"]:focus { border: 1px solid {onColour}; border-radius: 4px; padding: 1px; }
QTabBar { qproperty-drawBase: 0; }
QTabBar::tab { color: {secondaryText}; background: transparent; border: none; padding: 7px 22px;
               border-bottom: 2px solid transparent; }
QTabBar::tab:selected { color: {brand}; border-bottom: 2px solid {brand}; }
QTabWidget::pane { border: none; }
QTabWidget#mainTabs::tab-bar { left: 0px; }
QTabWidget#mainTabs > QTabBar { background: {tabBarBackground}; }
QLabel[role="fieldLabel"] { color: {brand}; }
QLabel[role="fieldError"] { color: {error}; }
QLabel[role="link"] { border: 1px solid transparent; border-radius: 3px; }
QLabel[role="link"]:focus { border-color: {brand}; }
QListView#recipientView { border: 1px solid transparent; border-radius: 4px; }
QListView#recipientView:focus { border-color: {brand}; }
QLineEdit { border: none; border-bottom: 1px solid {fieldLine}; padding: 4px 0px; background: transparent; }
QLineEdit:focus { border-bottom: 2px solid {brand}; }
QLineEdit:disabled { color: {disabledText}; border-bottom: 1px dotted {fieldLine}; }
QPushButton { color: {brand}; background: transparent; border: none; border-radius: 4px; padding: 7px 14px;
              font-weight: 600; }
QPushButton:hover { background: {buttonHover}; }
QPushButton:focus { background: {buttonFocus}; }
QPushButton[role="primary"] { color: {onColour}; background: {brand}; }
QPushButton[role="primary"]:hover, QPushButton[role="primary"]:focus { background: {brandDark}; }
QScrollBar:vertical { width: 10px; background: transparent; margin: 0px; }
QScrollBar:horizontal { height: 10px; background: transparent; margin: 0px; }
QScrollBar::handle { background: {brand}; border-radius: 3px; margin: 2px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)"_s);
}

void apply(QApplication& application)
{
    // One style on every platform, so the sheet below looks the same everywhere.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Read after setStyle(), so the base is the palette of the new style; roles not set below keep
    // its values.
    QPalette palette = application.style()->standardPalette();
    palette.setColor(QPalette::Window, surface());
    palette.setColor(QPalette::Base, surface());
    palette.setColor(QPalette::Button, surface());
    palette.setColor(QPalette::Highlight, brandColor());
    palette.setColor(QPalette::HighlightedText, onColour());
    palette.setColor(QPalette::Link, brandColor());
    palette.setColor(QPalette::LinkVisited, brandColor().darker(120));
    palette.setColor(QPalette::ToolTipBase, secondaryText());
    palette.setColor(QPalette::ToolTipText, onColour());
    application.setPalette(palette);
    application.setStyleSheet(styleSheet());
}

} // namespace Theme
