#pragma once

#include "app/app_context.h"

#include <QWidget>

// The tab that lists the jobs of an account. Its list is still to be built; until then the tab is empty.
class JobOverviewTab : public QWidget
{
    Q_OBJECT

public:
    explicit JobOverviewTab(AppContext app, QWidget* parent = nullptr);

private:
    AppContext _app;
};
