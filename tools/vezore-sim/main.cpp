// vezore-sim: the fax service VezORE on loopback, for the demo, the benchmarks and manual tests. The first
// line on standard output names the address it listens on; it runs until it is ended.

#include "vezore_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {
// The flush matters when standard output is a pipe or a file: it is buffered there, and a program
// waiting for the address would not see the line while the simulator runs on.
void printLine(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Does not return, so the code after a failed check in main() can rely on the value being good.
// The message goes to standard error and keeps standard output for the lines a caller may read.
void fail(const QString& message)
{
    std::fputs(QString(u"vezore-sim: "_s + message + u'\n').toLocal8Bit().constData(), stderr);
    std::exit(2);
}
} // namespace

// Works in a fixed order: read and check every option, configure the simulator, listen, print the
// address, fill in accounts and jobs, then enter the event loop. A bad value thus ends the program
// before a port is opened.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vezore-sim"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Local stand-in of the VezORE fax service."_s);
    parser.addHelpOption();
    const QCommandLineOption port(u"port"_s, u"Port on 127.0.0.1; 0 takes any free port."_s, u"N"_s, u"0"_s);
    const QCommandLineOption seedDemo(u"seed-demo"_s, u"Set up the demo account with jobs and addresses."_s);
    const QCommandLineOption demoKey(u"demo-key"_s, u"Key of the demo account."_s, u"KEY"_s, VezOreSimulator::demoKey);
    const QCommandLineOption verdict(
        u"verdict"_s, u"Status of the installed version: active, deprecated or inactive."_s, u"STATUS"_s, u"active"_s);
    const QCommandLineOption recommended(u"recommended-version"_s, u"Version the version check recommends."_s, u"X"_s,
                                         u"3.0.0"_s);
    const QCommandLineOption infoLink(u"info-link"_s, u"Address of the page about the recommended version."_s,
                                      u"URL"_s);
    const QCommandLineOption installer(u"installer"_s,
                                       u"Framing of the installer download: length, no-length, chunked or truncated."_s,
                                       u"KIND"_s, u"length"_s);
    const QCommandLineOption installerDelay(
        u"installer-piece-delay"_s, u"Pause in ms before each 16 KiB piece of the installer."_s, u"MS"_s, u"0"_s);
    const QCommandLineOption seedJobs(
        u"seed-jobs"_s, u"Put N further jobs into the account of the demo key (made when not seeded otherwise)."_s,
        u"N"_s, u"0"_s);
    const QCommandLineOption tick(u"tick-ms"_s, u"Move the simulated clock on in real time every N ms; 0 keeps it."_s,
                                  u"N"_s, u"0"_s);
    parser.addOptions(
        {port, seedDemo, demoKey, verdict, recommended, infoLink, installer, installerDelay, tick, seedJobs});
    // Handles --help and unknown options itself by printing a text and ending the program.
    parser.process(app);

    // Shared by the number checks below; each conversion sets it anew, so it has to be tested
    // before the next one.
    bool ok = false;
    const uint portNumber = parser.value(port).toUInt(&ok);
    // The upper limit keeps the later cast to quint16 exact; 70000 would otherwise turn into port
    // 4464. A negative number or a text already fails in toUInt().
    if (!ok || portNumber > 65535)
        fail(u"--port needs a number from 0 to 65535"_s);
    const int tickMs = parser.value(tick).toInt(&ok);
    if (!ok || tickMs < 0)
        fail(u"--tick-ms needs a number of at least 0"_s);
    const int pieceDelayMs = parser.value(installerDelay).toInt(&ok);
    if (!ok || pieceDelayMs < 0)
        fail(u"--installer-piece-delay needs a number of at least 0"_s);
    const int jobCount = parser.value(seedJobs).toInt(&ok);
    if (!ok || jobCount < 0)
        fail(u"--seed-jobs needs a number of at least 0"_s);
    const QString status = parser.value(verdict);
    if (status != u"active" && status != u"deprecated" && status != u"inactive")
        fail(u"--verdict must be active, deprecated or inactive"_s);
    // Serves both as the list of allowed words and as their translation, so a new kind of delivery
    // needs its entry here as well as in the option's help and the error message.
    const QHash<QString, VezOreSimulator::InstallerDelivery> deliveries{
        {u"length"_s, VezOreSimulator::InstallerDelivery::withContentLength},
        {u"no-length"_s, VezOreSimulator::InstallerDelivery::withoutContentLength},
        {u"chunked"_s, VezOreSimulator::InstallerDelivery::chunked},
        {u"truncated"_s, VezOreSimulator::InstallerDelivery::truncated},
    };
    // Has to come before the lookup further down, because value() returns a default-constructed
    // entry for an unknown word instead of reporting it.
    if (!deliveries.contains(parser.value(installer)))
        fail(u"--installer must be length, no-length, chunked or truncated"_s);

    VezOreSimulator simulator;
    simulator.setRecording(false);
    // The option has no default, so without it a null string is passed on.
    simulator.setVersionVerdict(status, parser.value(recommended),
                                parser.isSet(infoLink) ? parser.value(infoLink) : QString());
    simulator.setInstallerDelivery(deliveries.value(parser.value(installer)));
    simulator.setInstallerPieceDelay(pieceDelayMs);
    // A result of 0 is taken as failure. With --port 0 the port is not known until this call,
    // which is why the address is printed after it.
    if (simulator.listen(quint16(portNumber)) == 0)
        fail(u"cannot listen on 127.0.0.1:%1"_s.arg(portNumber));
    printLine(u"vezore-sim listening on "_s + simulator.baseUrl().toString());

    // Giving --demo-key alone is enough to seed. isSet() is true only for options present on the
    // command line, so the default key does not trigger it.
    if (parser.isSet(seedDemo) || parser.isSet(demoKey))
    {
        const QString key = parser.value(demoKey);
        simulator.seedDemo(key);
        printLine(u"demo account \"%1\": key %2"_s.arg(VezOreSimulator::demoAccountName, key));
        printLine(u"inactive account (812): key %1"_s.arg(VezOreSimulator::demoInactiveKey));
        printLine(u"locked customer (813): key %1"_s.arg(VezOreSimulator::demoLockedKey));
    }
    if (jobCount > 0)
    {
        const QString key = parser.value(demoKey);
        // The exact opposite of the condition for seeding above: the account is added here only if
        // seedDemo() was not called with this key. With --seed-jobs alone, the key is the option's
        // default.
        if (!parser.isSet(seedDemo) && !parser.isSet(demoKey))
            simulator.addAccount(key, VezOreSimulator::demoAccountName);
        // Counted from the simulator's own clock, not from the computer's, since that is the time
        // its jobs go by.
        const QDateTime later = simulator.now().addDays(3);
        // Counting from 1 gives the subjects "Serienfax 1" up to the number asked for. The
        // recipient's number ends in 7, which JobStore::deliveryResultFor() maps to a successful
        // delivery.
        for (int number = 1; number <= jobCount; ++number)
            simulator.addJob(key, u"Serienfax %1"_s.arg(number), later, {u"0891234567"_s});
        printLine(u"%1 further jobs for key %2"_s.arg(jobCount).arg(key));
    }
    printLine(u"version check: %1, recommended %2, installer at %3"_s.arg(status, parser.value(recommended),
                                                                          simulator.installerUrl().toString()));
    // Comes last, after the accounts and jobs are in place.
    simulator.setTickInterval(tickMs);
    return app.exec();
}
