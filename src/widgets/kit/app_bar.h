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
    // The space between the bar's controls.
    static constexpr int spacing = 2;

    explicit AppBar(QWidget* parent = nullptr);

    // An icon button that looks like the bar's own, for a group of controls of its own on the bar.
    static QToolButton* makeButton(const QIcon& icon, const QString& toolTip, const QString& objectName,
                                   QWidget* parent);

    QToolButton* addButton(const QIcon& icon, const QString& toolTip, const QString& objectName);
    // Puts a widget of its own at the right end (after the buttons added so far).
    void addWidget(QWidget* widget);
    // The back control ("Zurück") and the screen's title at the left end.
    QToolButton* addBackButton(const QString& title);

private:
    QHBoxLayout* _layout;
};
