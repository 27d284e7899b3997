#include "widgets/kit/labelled_field.h"

#include "widgets/kit/labels.h"
#include "widgets/kit/theme.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

LabelledField::LabelledField(const QString& label, QWidget* field, QWidget* parent)
    : QWidget(parent), _layout(new QVBoxLayout(this)), _label(plainLabel(label, this)), _field(field),
      _error(plainLabel(QString(), this))
{
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(2);
    _label->setProperty("role", u"fieldLabel"_s);
    _label->setBuddy(_field);
    _field->setParent(this);
    _field->setAccessibleName(label);
    _error->setProperty("role", u"fieldError"_s);
    _error->hide();
    // What a taller neighbour in the row leaves over goes to the label, whose text stays at the top, so
    // the field stays at the bottom. (A stretch here would make the whole take space from its column.)
    _label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _layout->addWidget(_label);
    _layout->addWidget(_field);
    _layout->addWidget(_error);
}

void LabelledField::setError(const QString& text)
{
    _error->setText(text);
    _error->setVisible(!text.isEmpty());
}

QString LabelledField::error() const
{
    return _error->isHidden() ? QString() : _error->text();
}

void LabelledField::setSpacing(int pixels)
{
    _layout->setSpacing(pixels);
}

void LabelledField::useSmallLabel()
{
    Theme::useSmallFont(_label);
}
