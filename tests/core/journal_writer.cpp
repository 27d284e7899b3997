// Adds COUNT entries to the send journal at PATH, with the job ids PREFIX-0 … PREFIX-{COUNT-1}, one
// operation each, as a process of the program or brevimo-cli would. Exit status 1 when one fails.
#include "sending/send_journal.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4)
        return 2;
    const SendJournal journal(arguments.at(1));
    const int count = arguments.at(3).toInt();
    for (int i = 0; i < count; ++i)
    {
        JournalEntry entry;
        entry.accountName = arguments.at(2);
        entry.submittedAt = QDateTime::currentDateTimeUtc();
        entry.job.jobId = arguments.at(2) % u'-' % QString::number(i);
        entry.job.sendTime = entry.submittedAt;
        entry.job.documents = {{QStringLiteral("Brief.pdf"), i, std::nullopt, QByteArray(32, char(i))}};
        entry.job.recipients = {{QStringLiteral("0301234561"), QString::number(i)}};
        try
        {
            journal.add(entry);
        }
        catch (const SendJournalException& failure)
        {
            std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
            return 1;
        }
    }
    return 0;
}
