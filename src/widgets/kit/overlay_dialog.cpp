#include "widgets/kit/overlay_dialog.h"

#include "platform/window_blending.h"
#include "widgets/kit/theme.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <optional>

namespace {
std::optional<bool> blendingOverride;

bool windowSystemBlends()
{
    return blendingOverride.value_or(WindowBlending::translucentWindows());
}

// The outermost window above `widget`: dialogs open over dialogs, the barrier covers the program's window.
QWidget* rootWindow(QWidget* widget)
{
    QWidget* window = widget ? widget->window() : nullptr;
    while (window && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}
} // namespace

OverlayDialog::OverlayDialog(QWidget* parent, bool barrierDismissible, double widthFraction)
    // Owned by the window, not by the screen that opened it: the screen may be replaced while the dialog
    // is open (removing the last account brings up another screen behind the accounts dialog).
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      _window(rootWindow(parent)), _card(new QFrame(this)), _barrierDismissible(barrierDismissible),
      _widthFraction(widthFraction)
{
    setModal(true);
    // Where the window system cannot blend, translucent pixels would come out black over the whole window:
    // the dialog then paints what lies beneath it itself, dimmed.
    _blends = windowSystemBlends();
    if (_blends)
        setAttribute(Qt::WA_TranslucentBackground);
    _card->setObjectName(QStringLiteral("overlayCard"));
    _card->setAttribute(Qt::WA_StyledBackground);
    _card->setStyleSheet(QStringLiteral("QFrame#overlayCard { background: white; border-radius: 6px; }"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(_card, 0, 0, Qt::AlignCenter);
    if (_window)
        _window->installEventFilter(this);
    _fitToWindow();
}

bool OverlayDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The barrier follows the window it covers.
    if (watched == _window && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        _fitToWindow();
    return QDialog::eventFilter(watched, event);
}

void OverlayDialog::mousePressEvent(QMouseEvent* event)
{
    if (!_card->geometry().contains(event->position().toPoint()))
    {
        if (_barrierDismissible)
            reject();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void OverlayDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!_blends)
    {
        painter.fillRect(rect(), Qt::white);
        painter.drawPixmap(rect(), _beneath);
    }
    painter.fillRect(rect(), Theme::scrim());
}

void OverlayDialog::showEvent(QShowEvent* event)
{
    _fitToWindow();
    // Before the dialog is on screen: what the user sees there now, other dialogs included.
    if (!_blends)
        _takeBeneath(true);
    QDialog::showEvent(event);
}

void OverlayDialog::setBlendingForTests(std::optional<bool> blending)
{
    blendingOverride = blending;
}

void OverlayDialog::_takeBeneath(bool fromScreen)
{
    if (!_window)
        return;
    QScreen* screen = _window->screen();
    const QPoint corner = _window->mapToGlobal(QPoint(0, 0));
    QPixmap taken;
    if (fromScreen && screen)
        taken = screen->grabWindow(0, corner.x() - screen->geometry().x(), corner.y() - screen->geometry().y(),
                                   _window->width(), _window->height());
    // Where the screen cannot be read (and once the dialog covers it): the window itself.
    if (taken.isNull() || taken.size() != _window->size() * taken.devicePixelRatio())
        taken = _window->grab();
    _beneath = taken;
}

void OverlayDialog::_fitToWindow()
{
    if (!_window)
        return;
    const QSize before = size();
    setGeometry(QRect(_window->mapToGlobal(QPoint(0, 0)), _window->size()));
    if (!_blends && isVisible() && size() != before)
        _takeBeneath(false);
    if (_widthFraction > 0)
        _card->setFixedWidth(qRound(_window->width() * _widthFraction));
}
