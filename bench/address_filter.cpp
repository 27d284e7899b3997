// The address filter benchmark: the address book dialog over a window of the program's size (offscreen),
// its one request answered by the in-process simulator with 10,000 addresses, then filter words typed
// key by key. Each keystroke is timed from the key event until the list has been laid out and painted
// again. Prints the longest keystroke of each run and the median of all keystrokes:
//   bench_address_filter [runs]      (default 5)
#include "app/my_app.h"
#include "contacts/contact_store.h"
#include "providers/config.h"
#include "ui/app_context.h"
#include "utils/async_task.h"
#include "vezOre/client_factory.h"
#include "vezore_simulator.h"
#include "widgets/creation/address_book_dialog.h"
#include "widgets/kit/theme.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

using namespace std::chrono_literals;

namespace {

const QString benchKey = QStringLiteral("B3nchK3y00000000000000000000000a");
constexpr int addressCount = 10000;

// The service's answer with the whole book: names, first names and numbers of a German office's contacts.
QByteArray book()
{
    const QStringList names{QStringLiteral("Müller"),  QStringLiteral("Schmidt"), QStringLiteral("Schneider"),
                            QStringLiteral("Fischer"), QStringLiteral("Weber"),   QStringLiteral("Meyer"),
                            QStringLiteral("Wagner"),  QStringLiteral("Becker"),  QStringLiteral("Schulz"),
                            QStringLiteral("Hoffmann")};
    const QStringList firstNames{QStringLiteral("Anna"),   QStringLiteral("Jonas"), QStringLiteral("Lea"),
                                 QStringLiteral("Felix"),  QStringLiteral("Marie"), QStringLiteral("Paul"),
                                 QStringLiteral("Sophie"), QStringLiteral("Emil")};
    const QStringList areas{QStringLiteral("030"), QStringLiteral("040"), QStringLiteral("089"), QStringLiteral("0221"),
                            QStringLiteral("+49 69")};
    QJsonArray data;
    for (int i = 0; i < addressCount; ++i)
    {
        QJsonObject address{{QStringLiteral("id"), i + 1},
                            {QStringLiteral("faxNumber"), QString(areas.at(i % areas.size()) + u' ' +
                                                                  QString::number(1000000 + (i * 7919) % 9000000))}};
        if (i % 5 == 0)
        {
            address.insert(QStringLiteral("name"), QString(names.at(i % names.size()) +
                                                           QStringLiteral(" GmbH & Co. KG ") + QString::number(i)));
        }
        else
        {
            address.insert(QStringLiteral("name"), names.at(i % names.size()));
            address.insert(QStringLiteral("firstName"), firstNames.at((i / 3) % firstNames.size()));
        }
        data.append(address);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("total"), addressCount}, {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

// The time this thread has spent on the processor, in milliseconds: on a busy machine the wall-clock
// figure also holds the time other processes had the processor.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

struct Timing
{
    // The longest keystroke of a run, as the median over the runs, and the worst of all runs.
    double longest = 0;
    double worst = 0;
    double longestCpu = 0;
    double median = 0;
    qsizetype keystrokes = 0;
    bool typed = false;
};

// The words typed key by key into the filter, `runs` times; each keystroke timed from the key event until
// the list is laid out and painted again.
QCoro::Task<Timing> typeWords(QLineEdit* filter, QListView* list, QStringList words, int runs)
{
    QList<double> longestOfRun;
    QList<double> longestCpuOfRun;
    QList<double> all;
    for (int run = 0; run < runs; ++run)
    {
        double longest = 0;
        double longestCpu = 0;
        for (const QString& word : words)
        {
            filter->clear();
            co_await QCoro::sleepFor(0ms);
            for (const QChar c : word)
            {
                QElapsedTimer clock;
                clock.start();
                const double cpuStart = threadCpuMs();
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(filter, &press);
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(filter, &release);
                list->doItemsLayout();
                list->viewport()->repaint();
                const double ms = clock.nsecsElapsed() / 1e6;
                longest = std::max(longest, ms);
                longestCpu = std::max(longestCpu, threadCpuMs() - cpuStart);
                all.append(ms);
                // The event loop takes its turn between two keys, as it does between a person's keystrokes.
                co_await QCoro::sleepFor(0ms);
            }
        }
        longestOfRun.append(longest);
        longestCpuOfRun.append(longestCpu);
    }
    Timing timing;
    timing.longest = median(longestOfRun);
    timing.worst = *std::max_element(longestOfRun.begin(), longestOfRun.end());
    timing.longestCpu = median(longestCpuOfRun);
    timing.median = median(all);
    timing.keystrokes = all.size();
    timing.typed = filter->text() == words.last();
    co_return timing;
}

QCoro::Task<void> measure(AppContext app, QWidget* window, int runs)
{
    co_await app.clients->init(QStringLiteral("bench"));
    auto* dialog = new AddressBookDialog(window, app, benchKey, {});
    dialog->open();
    QListView* list = dialog->addressList();
    auto* filter = dialog->findChild<QLineEdit*>(QStringLiteral("addressFilter"));
    QElapsedTimer waiting;
    waiting.start();
    while (list->model()->rowCount() < addressCount)
    {
        if (waiting.elapsed() > 30000)
        {
            std::fprintf(stderr, "address_filter: the address book did not arrive\n");
            QCoreApplication::exit(1);
            co_return;
        }
        co_await QCoro::sleepFor(10ms);
    }

    const QStringList words{QStringLiteral("Müller, anna"), QStringLiteral("+49 69 1"), QStringLiteral("GMBH & co"),
                            QStringLiteral("0221 55"), QStringLiteral("xaver")};
    QCoro::Task<Timing> typing = typeWords(filter, list, words, runs);
    const Timing service = co_await std::move(typing);

    // The own contacts, beside the service's addresses, with the same filter.
    filter->clear();
    dialog->showSource(AddressBookDialog::Source::own);
    waiting.restart();
    while (list->model()->rowCount() < addressCount)
    {
        if (waiting.elapsed() > 30000)
        {
            std::fprintf(stderr, "address_filter: the own contacts did not arrive\n");
            QCoreApplication::exit(1);
            co_return;
        }
        co_await QCoro::sleepFor(10ms);
    }
    const QStringList ownWords{QStringLiteral("nachname12"), QStringLiteral("030 000"), QStringLiteral("Firma 77"),
                               QStringLiteral("xaver")};
    QCoro::Task<Timing> typingOwn = typeWords(filter, list, ownWords, runs);
    const Timing own = co_await std::move(typingOwn);
    if (!service.typed || !own.typed)
    {
        std::fprintf(stderr, "address_filter: the filter field did not take the keys\n");
        QCoreApplication::exit(1);
        co_return;
    }
    const bool ok = service.longest <= 16.0;
    const bool ownOk = own.longest <= 16.0;
    std::printf("address filter, longest keystroke over %d addresses: %.1f ms (median of %d runs; worst %.1f ms; "
                "longest in processor time %.1f ms; median keystroke %.1f ms of %lld) (goal <= 16 ms) %s\n",
                addressCount, service.longest, runs, service.worst, service.longestCpu, service.median,
                static_cast<long long>(service.keystrokes), ok ? "ok" : "over");
    std::printf("address filter, longest keystroke over %d own contacts (beside %d of the service): %.1f ms (median "
                "of %d runs; worst %.1f ms; longest in processor time %.1f ms; median keystroke %.1f ms of %lld) "
                "(goal <= 16 ms) %s\n",
                addressCount, addressCount, own.longest, runs, own.worst, own.longestCpu, own.median,
                static_cast<long long>(own.keystrokes), ownOk ? "ok" : "over");
    const int passed = (ok ? 1 : 0) + (ownOk ? 1 : 0);
    std::printf("address_filter: %d ok, %d over\n", passed, 2 - passed);
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Theme::apply(application);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;

    VezOreSimulator simulator;
    if (simulator.listen() == 0)
    {
        std::fprintf(stderr, "address_filter: the simulator did not start\n");
        return 1;
    }
    simulator.setRecording(false);
    simulator.addAccount(benchKey, QStringLiteral("Benchmark"));
    // The whole book in the one answer to the dialog's request.
    VezOreSimulator::Fault wholeBook;
    wholeBook.body = book();
    wholeBook.times = 0;
    simulator.injectFault("GET", QStringLiteral("addresses"), wholeBook);
    qputenv("BREVIMO_API_URL", simulator.baseUrl().toString().toUtf8());

    // 10,000 own contacts in a store of the benchmark's own folder.
    QTemporaryDir profile;
    Config config(profile.filePath(QStringLiteral("brevimo.ini")), nullptr, nullptr);
    {
        QList<Contact> contacts;
        contacts.reserve(addressCount);
        for (int i = 0; i < addressCount; ++i)
        {
            Contact contact;
            contact.name = QStringLiteral("Nachname%1, Vorname%1").arg(i);
            contact.company = QStringLiteral("Firma %1 GmbH").arg(i);
            contact.faxNumber = QStringLiteral("030 %1").arg(i, 7, 10, QLatin1Char('0'));
            contacts.append(contact);
        }
        ContactStore(ContactStore::pathOf(&config)).addAll(contacts);
    }

    VezOreClientFactory clients;
    AppContext app;
    app.clients = &clients;
    app.config = &config;
    QWidget window;
    window.resize(MyApp::windowWidth, MyApp::windowHeight);
    window.show();

    runDetached(measure(app, &window, runs), [](std::exception_ptr failure) {
        std::fprintf(stderr, "address_filter: %s\n", qPrintable(errorText(failure)));
        QCoreApplication::exit(1);
    });
    QTimer::singleShot(600000, &application, [] {
        std::fprintf(stderr, "address_filter: no result within 10 minutes\n");
        QCoreApplication::exit(1);
    });
    return application.exec();
}
