#pragma once

#include <QWidget>

class QHBoxLayout;
class QToolButton;

// The compact bar at the top of a screen: 30 pixels in the brand colour, without shadow, with icon
// buttons on the right.
class AppBar : public QWidget
{
    Q_OBJECT

public:
    explicit AppBar(QWidget* parent = nullptr);

    QToolButton* addButton(const QIcon& icon, const QString& toolTip, const QString& objectName);
    // Puts a widget of its own at the right end (after the buttons added so far).
    void addWidget(QWidget* widget);
    // The back control ("Zurück") and the screen's title at the left end.
    QToolButton* addBackButton(const QString& title);

private:
    QHBoxLayout* _layout;
};
