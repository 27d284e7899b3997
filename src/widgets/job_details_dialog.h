#pragma once

#include "app/app_context.h"
#include "vezOre/client.h"
#include "vezOre/models/fax_job.h"

#include <QCoroTask>

#include <memory>

class QWidget;

// One job of the overview: title, send time, status or error, the buttons to hold, resume or cancel it,
// to view its document and to open it on the web portal, and its recipients with their results.
namespace JobDetailsDialog {
// Opens the dialog over `context` and completes once it has closed. A state change that succeeds is
// written into `job` itself, which the overview holds, so the overview shows the new status afterwards.
QCoro::Task<void> show(AppContext app, QWidget* context, std::shared_ptr<FaxJob> job, Client client);
} // namespace JobDetailsDialog
