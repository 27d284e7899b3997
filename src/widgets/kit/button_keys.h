#pragma once

#include <QObject>

// Return and Enter press the focused push or tool button, as Space does and as on Windows. Qt's push
// button answers them only as a dialog's default button; here they press whichever button has the focus,
// and the dialog's default button is not pressed as well: one key press, one action. Text fields,
// drop-downs and lists keep their own meaning of Return.
class ButtonKeys : public QObject
{
    Q_OBJECT

public:
    // Watches the whole application; a second call does nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
