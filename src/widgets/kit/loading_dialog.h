#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

// Blocks the window with a progress indicator and a short text while an operation runs. The user
// cannot dismiss it: Escape and clicks beside it do nothing; only its owner closes it.
class LoadingDialog : public QDialog
{
    Q_OBJECT

public:
    LoadingDialog(QWidget* parent, const QString& text);

    // Escape asks for a rejection; it is refused.
    void reject() override {}
    void finish();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool _finishing = false;
};

// Holds an open loading dialog and closes it when it goes out of scope, on success, failure or early
// return alike, exactly once.
class LoadingDialogGuard
{
public:
    explicit LoadingDialogGuard(LoadingDialog* dialog) : _dialog(dialog) {}
    LoadingDialogGuard(LoadingDialogGuard&& other) noexcept : _dialog(std::exchange(other._dialog, nullptr)) {}
    LoadingDialogGuard& operator=(LoadingDialogGuard&&) = delete;
    LoadingDialogGuard(const LoadingDialogGuard&) = delete;
    LoadingDialogGuard& operator=(const LoadingDialogGuard&) = delete;
    ~LoadingDialogGuard() { close(); }

    // Closes the dialog now (before another dialog opens); later calls do nothing.
    void close();
    LoadingDialog* dialog() const { return _dialog; }

private:
    QPointer<LoadingDialog> _dialog;
};

// Opens the loading dialog over `context` without waiting for it.
[[nodiscard]] LoadingDialogGuard showLoadingDialog(QWidget* context, const QString& text);
