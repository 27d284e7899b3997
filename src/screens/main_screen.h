#pragma once

#include "ui/app_context.h"

#include <QCoroTask>
#include <QWidget>

class QTabWidget;

// The screen after start: the app bar with "Konfiguration" and "Info", and the tabs "Versenden" (only
// while an input document is set) and "Aufträge". A refused input document is reported and ends the
// program with exit code 1.
class MainScreen : public QWidget
{
    Q_OBJECT

public:
    explicit MainScreen(AppContext app, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return _tabs; }

protected:
    // Ctrl+Tab and Ctrl+Shift+Tab switch the tabs from anywhere in the window, also from a field or a list
    // that would keep the keys for itself.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _refresh();
    // While the keyboard is nowhere on the screen yet (at start, or after the screen was built anew): the
    // first field of the tab shown takes it.
    void _focusFirstField();
    QWidget* _buildCreateJobPage();
    QCoro::Task<void> _loadInputDocument(QWidget* page);
    QCoro::Task<void> _reportRefusedDocument(QString details);

    AppContext _app;
    QTabWidget* _tabs;
    QWidget* _createJobPage = nullptr;
    QWidget* _overviewPage = nullptr;
};
