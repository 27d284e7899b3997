#pragma once

#include "providers/api_account.h"

struct AppContext;

// What a window does once the service has accepted the job composed in it, whatever became of the tab that
// sent it: the draft is emptied (nothing of the sent job is kept for a later tab), the job overview is to
// show the account's jobs with the note that the job was created, the window is told (jobSubmitted), and
// the input document is let go (which takes the tab "Versenden" away).
void takeUpSentJob(const AppContext& app, const ApiAccountPtr& account);
