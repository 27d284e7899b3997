/*
 * Creates a named, empty widget that keeps the application context.
 */
#include "widgets/job_overview_tab.h"

JobOverviewTab::JobOverviewTab(AppContext app, QWidget* parent) : QWidget(parent), _app(std::move(app))
{
    setObjectName(QStringLiteral("jobOverviewTab"));
}
