#pragma once

#include <QTimer>
#include <QWidget>

// A circular progress indicator without end: an arc in the brand colour that turns while it is shown.
class ProgressSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressSpinner(QWidget* parent = nullptr, int diameter = 36);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer _timer;
    int _diameter;
    int _angle = 0;
};
