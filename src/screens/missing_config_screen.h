#pragma once

#include "ui/app_context.h"

#include <QWidget>

// Shown while the default account has no key: asks for a first account key and links the help site.
class MissingConfigScreen : public QWidget
{
    Q_OBJECT

public:
    explicit MissingConfigScreen(AppContext app, QWidget* parent = nullptr);

private:
    AppContext _app;
};
