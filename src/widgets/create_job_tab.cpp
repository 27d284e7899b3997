/*
 * Builds the empty tab, which only stores its context and document path.
 */
#include "widgets/create_job_tab.h"

CreateJobTab::CreateJobTab(AppContext app, QString pdfPath, QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _pdfPath(std::move(pdfPath))
{
    setObjectName(QStringLiteral("createJobTab"));
}
