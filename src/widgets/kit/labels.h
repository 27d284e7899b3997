#pragma once

#include <QLabel>
#include <QString>

class QWidget;

// Every label of the program says how its text is read; none leaves it to Qt's guess, which would take a
// service answer such as "<html>…" or an account name with "<b>" for markup.

// A label that shows its text exactly as given: service answers, names, paths, titles, the program's own
// texts. Texts set on it later are shown the same way.
QLabel* plainLabel(const QString& text, QWidget* parent);

// A label holding the program's own markup with links. Any outside text in `html` must already be
// escaped (QString::toHtmlEscaped). Links are reported through QLabel::linkActivated, never opened by the
// label itself.
QLabel* linkLabel(const QString& html, QWidget* parent);

// A tooltip text that shows `text` literally, line breaks included (a tooltip, too, guesses markup).
QString plainToolTip(const QString& text);

// A label that shows as much of its plain text as fits and ends it with an ellipsis; the whole text is its
// tooltip. It asks for no width of its own, so a long text never pushes its neighbours aside.
class ElidedLabel : public QLabel
{
public:
    ElidedLabel(const QString& text, QWidget* parent);

    const QString& fullText() const { return _full; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _elide();

    QString _full;
};
