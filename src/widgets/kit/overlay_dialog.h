#pragma once

#include <QDialog>
#include <QPixmap>

#include <optional>

class QFrame;

// A modal dialog drawn as a white card in the middle of the window over a dimmed barrier that covers
// the whole window, so a click beside the card can be told apart from a click on it. When the barrier
// is dismissible, such a click closes the dialog without result. Where the window system cannot blend
// translucent windows, the barrier is painted over a picture of what it covers instead.
class OverlayDialog : public QDialog
{
    Q_OBJECT

public:
    // `widthFraction` > 0 makes the card that share of the window's width, else the card takes its
    // content's width.
    OverlayDialog(QWidget* parent, bool barrierDismissible, double widthFraction = 0);

    // The content goes into the card, in a layout the subclass sets on it.
    QFrame* card() const { return _card; }
    // The program's window that the barrier covers, also when the dialog opens over another dialog.
    QWidget* coveredWindow() const { return _window; }
    bool barrierDismissible() const { return _barrierDismissible; }
    // Whether the dimmed barrier is a translucent window (the window system blends it with what is
    // beneath), or painted by the dialog over a picture of the window it covers.
    bool blends() const { return _blends; }
    // Replaces what the window system reports for dialogs made from now on; nullopt asks it again.
    static void setBlendingForTests(std::optional<bool> blending);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _fitToWindow();
    void _takeBeneath(bool fromScreen);

    QWidget* _window;
    QFrame* _card;
    bool _barrierDismissible;
    double _widthFraction;
    bool _blends = true;
    QPixmap _beneath;
};
