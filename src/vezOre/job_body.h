#pragma once

#include "vezOre/models/fax_job_recipient.h"
#include "vezOre/models/fax_job_template.h"

#include <QByteArray>
#include <QList>

namespace JobBody {
// The body of a new job: {"options": …, "templates": […], "recipients": […]}, byte for byte the compact
// JSON text of that object, written into one buffer of its final size. The documents go in as Base64
// straight from their bytes; no JSON value or text of a document is made on the way. Safe to call on
// any thread.
QByteArray write(const VezOreJson::Json& options, const QList<FaxJobTemplate>& templates,
                 const QList<FaxJobRecipient>& recipients);

// The body's text around its list of documents: `before` ends with "[" of "templates", `after` begins
// with its "]". write() puts the documents, separated by commas, between the two.
struct Frame
{
    QByteArray before;
    QByteArray after;
};
Frame frame(const VezOreJson::Json& options, const QList<FaxJobRecipient>& recipients);
} // namespace JobBody
