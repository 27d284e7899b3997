/*
 * Builds a bar of fixed height whose controls share one horizontal layout. The constructor puts a
 * stretch in first, so controls appended later gather at the right, while addBackButton inserts
 * its parts in front of the stretch. Buttons come from makeButton, which sets them up without
 * placing them, so it also serves widgets outside the layout.
 */
#include "widgets/kit/app_bar.h"

#include "widgets/kit/icons.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

AppBar::AppBar(QWidget* parent) : QWidget(parent), _layout(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("appBar"));
    // Without this attribute a QWidget subclass does not paint a background given by a style
    // sheet.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(Theme::appBarHeight);
    _layout->setContentsMargins(8, 0, 6, 0);
    _layout->setSpacing(spacing);
    _layout->addStretch();
}

QToolButton* AppBar::addButton(const QIcon& icon, const QString& toolTip, const QString& objectName)
{
    QToolButton* button = makeButton(icon, toolTip, objectName, this);
    _layout->addWidget(button);
    return button;
}

QToolButton* AppBar::makeButton(const QIcon& icon, const QString& toolTip, const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    // The theme addresses the bar's buttons by this property; the object name stays free for tests.
    button->setProperty("appBarButton", true);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    // Reachable with the Tab key, while a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void AppBar::addWidget(QWidget* widget)
{
    _layout->addWidget(widget);
}

QToolButton* AppBar::addBackButton(const QString& title)
{
    QToolButton* back =
        addButton(Icons::arrowBack(Theme::onColour()), QStringLiteral("Zurück"), QStringLiteral("backButton"));
    // addButton has appended it behind the stretch, so it is moved to the front.
    _layout->removeWidget(back);
    _layout->insertWidget(0, back);
    QLabel* label = plainLabel(title, this);
    label->setObjectName(QStringLiteral("appBarTitle"));
    QFont font = label->font();
    font.setPixelSize(17);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::onColour());
    label->setPalette(palette);
    _layout->insertWidget(1, label);
    // Inserted at 1, the gap pushes the title to 2: button, gap, title, stretch.
    _layout->insertSpacing(1, 8);
    return back;
}
