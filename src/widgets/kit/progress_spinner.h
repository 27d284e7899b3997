#pragma once

#include <QTimer>
#include <QWidget>

// A circular progress indicator without end: an arc in the brand colour that turns while it is shown. Its
// line is a tenth of the diameter, at least 3 pixels, unless a width is given.
class ProgressSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressSpinner(QWidget* parent = nullptr, int diameter = 36, qreal stroke = 0);

    QSize sizeHint() const override;
    qreal stroke() const { return _stroke; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer _timer;
    int _diameter;
    qreal _stroke;
    int _angle = 0;
};
