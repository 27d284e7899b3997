#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace TestSupport {

// The labels under `root` (itself included) that leave it to Qt to guess whether their text is markup.
// Each is named by its object name, or by its text when it has none. Outside text in such a label (a
// service answer "<html>…", a name with "<b>") would be shown as rich text.
inline QStringList labelsWithGuessedFormat(const QWidget* root)
{
    QStringList guessed;
    QList<QLabel*> labels = root->findChildren<QLabel*>();
    if (auto* self = qobject_cast<QLabel*>(const_cast<QWidget*>(root)))
        labels.prepend(self);
    for (const QLabel* label : labels)
        if (label->textFormat() == Qt::AutoText)
            guessed << (label->objectName().isEmpty() ? label->text() : label->objectName());
    return guessed;
}

} // namespace TestSupport
