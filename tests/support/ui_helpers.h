#pragma once

#include <QApplication>
#include <QDialog>
#include <QTest>

// Finding and closing the dialogs that a UI test's screens open.
namespace TestSupport {

// The topmost modal window when it has this object name, else null.
template <typename T = QDialog>
T* topmost(const QString& name)
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->objectName() == name ? qobject_cast<T*>(modal) : nullptr;
}

// Closes every open dialog without result, topmost first, then lets the awaiting callers resume (they
// do so in a later turn of the event loop) before the test goes on.
inline void closeDialogs()
{
    for (int round = 0; round < 10; ++round)
    {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal)
            break;
        modal->done(QDialog::Rejected);
        QTest::qWait(20);
    }
    QTest::qWait(20);
}

} // namespace TestSupport
