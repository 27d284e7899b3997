/*
 * Takes its four arguments and completes without suspending, so a caller awaiting it goes straight
 * on.
 */
#include "widgets/job_details_dialog.h"

namespace JobDetailsDialog {
QCoro::Task<void> show(AppContext app, QWidget* context, std::shared_ptr<FaxJob> job, Client client)
{
    Q_UNUSED(app);
    Q_UNUSED(context);
    Q_UNUSED(job);
    Q_UNUSED(client);
    co_return;
}
} // namespace JobDetailsDialog
