/*
 * Winds up a sent job in a fixed order: the draft is already empty when the overview's listeners
 * and jobSubmitted run.
 */
#include "ui/sent_job.h"

#include "providers/input_file_provider.h"
#include "ui/app_context.h"
#include "ui/job_draft.h"
#include "ui/overview_values.h"

void takeUpSentJob(const AppContext& app, const ApiAccountPtr& account)
{
    app.draft->clear();
    app.overview->setPendingOverviewAccount(account);
    app.overview->setShowJobCreated(true);
    if (app.jobSubmitted)
        app.jobSubmitted();
    app.inputFile->setInputFile(std::nullopt);
}
