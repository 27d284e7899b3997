/*
 * Builds the application's top bar: a fixed-height row whose layout starts with a stretch, so that
 * whatever is appended later gathers at the right end, while the back button and title are
 * inserted before the stretch. The factory method fills a bar with the configuration and info
 * buttons; their clicks start detached coroutines that open the dialogs.
 */
#include "widgets/app_bar.h"

#include "app/app_context.h"
#include "app/async.h"
#include "widgets/config_dialog.h"
#include "widgets/icons.h"
#include "widgets/info_dialog.h"
#include "widgets/labels.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

AppBar::AppBar(QWidget* parent) : QWidget(parent), _layout(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("appBar"));
    // A plain QWidget subclass paints a style sheet background only with this attribute.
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
    // Tab reaches the button, but a click on it leaves the keyboard focus where it was.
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
    // addButton has appended the button at the right, so it is moved to the front.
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
    // Inserted at 1 after the label, the gap pushes the title to 2: button, 8 pixels, title,
    // stretch.
    _layout->insertSpacing(1, 8);
    return back;
}

AppBar* AppBar::withAccountsAndInfo(const AppContext& app, QWidget* parent)
{
    auto* bar = new AppBar(parent);
    QToolButton* accounts =
        bar->addButton(Icons::gear(Theme::onColour()), QStringLiteral("Konfiguration"), QStringLiteral("configButton"));
    QToolButton* info =
        bar->addButton(Icons::info(Theme::onColour()), QStringLiteral("Info"), QStringLiteral("infoButton"));
    // The context object bar ends the connection with the bar; app is captured by value and
    // outlives this call.
    QObject::connect(accounts, &QToolButton::clicked, bar, [bar, app] { runDetached(showConfigDialog(bar, app)); });
    QObject::connect(info, &QToolButton::clicked, bar,
                     [bar, app] { runDetached(InfoDialog::showAsync(bar->window(), app)); });
    return bar;
}
