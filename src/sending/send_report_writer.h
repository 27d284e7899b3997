#pragma once

#include "sending/send_report_data.h"

#include <QString>

class QIODevice;

// The send report as an A4 PDF: the job's data, one row per recipient with its result and time, what the
// send journal knows of the document, the first page as a fax machine prints it, and on every page the
// footer with the creation time and "Seite n von m". Free of widgets and blocking: for a worker thread.
namespace SendReportWriter {
// Draws the report as PDF into `device`.
void write(const SendReportData& report, QIODevice* device);
// Draws the report into the file at `path`, which is replaced only when complete; fails with an Exception
// "Die Datei {path} kann nicht geschrieben werden: {reason}".
void save(const SendReportData& report, const QString& path);
} // namespace SendReportWriter
