#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// A field with its label above it and, when asked for, a line below it that says what is wrong with the
// input. The label is the field's buddy and gives the field its accessible name, so a field labelled
// "Titel" is read as "Titel". Label and error line show their texts as plain text. A taller neighbour in
// the same row (another labelled field) leaves the label at the top and the field at the bottom.
class LabelledField : public QWidget
{
    Q_OBJECT

public:
    // Takes `field` into the widget.
    LabelledField(const QString& label, QWidget* field, QWidget* parent = nullptr);

    QLabel* label() const { return _label; }
    QWidget* field() const { return _field; }
    // The line below the field; hidden while there is no error.
    QLabel* errorLine() const { return _error; }
    // Empty: no error, the line is hidden.
    void setError(const QString& text);
    // The error shown now; empty while the line is hidden.
    QString error() const;

    // The space between label, field and error line (2 pixels unless changed).
    void setSpacing(int pixels);
    // The label in the small text of details.
    void useSmallLabel();

private:
    QVBoxLayout* _layout;
    QLabel* _label;
    QWidget* _field;
    QLabel* _error;
};
