#include "widgets/kit/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace Theme {

QColor brandColor()
{
    return QColor::fromRgba(brand);
}

QColor brandTint(double opacity)
{
    const QColor colour = brandColor();
    const auto mix = [opacity](int channel) { return qRound(255 - (255 - channel) * opacity); };
    return QColor(mix(colour.red()), mix(colour.green()), mix(colour.blue()));
}

QColor errorColor()
{
    return QColor(0xD3, 0x2F, 0x2F);
}

namespace {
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

QString styleSheet()
{
    const QString primary = brandColor().name();
    const QString primaryDark = brandColor().darker(115).name();
    QString sheet = QStringLiteral(R"(
QWidget#appBar { background: %1; }
QToolButton[appBarButton="true"] { border: none; padding: 2px; background: transparent; }
QToolButton[appBarButton="true"]:hover { background: rgba(255, 255, 255, 48); border-radius: 4px; }
QToolButton[appBarButton="true"]:focus { border: 1px solid white; border-radius: 4px; padding: 1px; }
QTabBar { qproperty-drawBase: 0; }
QTabBar::tab { color: #616161; background: transparent; border: none; padding: 7px 22px;
               border-bottom: 2px solid transparent; }
QTabBar::tab:selected { color: %1; border-bottom: 2px solid %1; }
QTabWidget::pane { border: none; }
QTabWidget#mainTabs::tab-bar { left: 0px; }
QTabWidget#mainTabs > QTabBar { background: %4; }
QLabel[role="fieldLabel"] { color: %1; }
QLabel[role="fieldError"] { color: %3; }
QLabel[role="link"] { border: 1px solid transparent; border-radius: 3px; }
QLabel[role="link"]:focus { border-color: %1; }
QListView#recipientView { border: 1px solid transparent; border-radius: 4px; }
QListView#recipientView:focus { border-color: %1; }
QLineEdit { border: none; border-bottom: 1px solid #9E9E9E; padding: 4px 0px; background: transparent; }
QLineEdit:focus { border-bottom: 2px solid %1; }
QLineEdit:disabled { color: #9E9E9E; border-bottom: 1px dotted #9E9E9E; }
QPushButton { color: %1; background: transparent; border: none; border-radius: 4px; padding: 7px 14px;
              font-weight: 600; }
QPushButton:hover { background: rgba(77, 135, 199, 26); }
QPushButton:focus { background: rgba(77, 135, 199, 40); }
QPushButton[role="primary"] { color: white; background: %1; }
QPushButton[role="primary"]:hover, QPushButton[role="primary"]:focus { background: %2; }
QScrollBar:vertical { width: 10px; background: transparent; margin: 0px; }
QScrollBar:horizontal { height: 10px; background: transparent; margin: 0px; }
QScrollBar::handle { background: %1; border-radius: 3px; margin: 2px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)");
    // QString::arg would read the "%" of the colour names' neighbours; replace the markers one by one.
    sheet.replace(QStringLiteral("%1"), primary);
    sheet.replace(QStringLiteral("%2"), primaryDark);
    sheet.replace(QStringLiteral("%3"), errorColor().name());
    sheet.replace(QStringLiteral("%4"), brandTint(0.035).name());
    return sheet;
}

void apply(QApplication& application)
{
    // One style on every platform, so the sheet below looks the same everywhere.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = application.style()->standardPalette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::Highlight, brandColor());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, brandColor());
    palette.setColor(QPalette::LinkVisited, brandColor().darker(120));
    palette.setColor(QPalette::ToolTipBase, QColor(0x61, 0x61, 0x61));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    application.setPalette(palette);
    application.setStyleSheet(styleSheet());
}

} // namespace Theme
