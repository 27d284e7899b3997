/*
 * Creates labels and tooltips with a fixed text format, and a label that shortens its text to its
 * width on construction and on every resize.
 */
#include "widgets/kit/labels.h"

#include <QLabel>
#include <QResizeEvent>
#include <QTextDocument>

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel* linkLabel(const QString& html, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The theme frames it while it has the keyboard focus.
    label->setProperty("role", QStringLiteral("link"));
    label->setText(html);
    return label;
}

QString plainToolTip(const QString& text)
{
    // Converting an empty text would still give paragraph markup, and with it an empty tooltip.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), _full(text)
{
    setTextFormat(Qt::PlainText);
    setMinimumWidth(40);
    // With the width hint ignored, the shortened text cannot influence the width it was cut to.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (!text.isEmpty())
        setToolTip(plainToolTip(text));
    _elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    _elide();
}

void ElidedLabel::_elide()
{
    // Cuts from the full text, not the shown one, so widening the label brings words back.
    setText(fontMetrics().elidedText(_full, Qt::ElideRight, qMax(0, width())));
}
