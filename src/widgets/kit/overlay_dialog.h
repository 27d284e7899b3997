#pragma once

#include <QDialog>

class QFrame;

// A modal dialog drawn as a white card in the middle of the window over a dimmed barrier that covers
// the whole window, so a click beside the card can be told apart from a click on it. When the barrier
// is dismissible, such a click closes the dialog without result.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _fitToWindow();

    QWidget* _window;
    QFrame* _card;
    bool _barrierDismissible;
    double _widthFraction;
};
