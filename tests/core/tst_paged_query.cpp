/*
 * Tests how a list that loads page by page copes with answers that come late, out of order, short
 * or as failures. Most tests build a PagedQuery on a FakePages source, drive it with restart,
 * itemBuilt, refresh, retry or reread, and then answer or fail the recorded requests by hand, so
 * the test alone fixes the order of events. Requests stay recorded in the order they were made,
 * which lets a test keep an older one and answer it after a newer one. The last test reads a whole
 * list through PagedReading::fetchPages instead, with a page function that answers by itself.
 */
#include "forms/paged_query.h"
#include "forms/paged_reading.h"
#include "held_answers.h"
#include "stdout_capture.h"
#include "task_helpers.h"
#include "vezOre/vezore_exception.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>

using namespace Qt::StringLiterals;
using FirstPage = PagedQueryBase::FirstPage;
using FurtherPage = PagedQueryBase::FurtherPage;
// The reread test keeps a Match in a data column, and QTest stores columns by their meta type.
Q_DECLARE_METATYPE(PagedQueryBase::Match)

namespace {

// A page source whose answers the test hands out one by one, in any order. An item is a number, so a
// page answered for offset 20 holds 20, 21, ... unless the test says otherwise.
class FakePages : public TestSupport::HeldAnswers<int, VezOreListResult<int>>
{
public:
    // Answers with the items from the request's offset up to 20 of them, or to `total`.
    static void answer(Request* request, qint64 total, int firstItem = -1)
    {
        // A negative firstItem lets the numbers follow the offset. A value such as 100 or 1000
        // marks the page instead, so a test can tell which of two answers ended up in the list.
        const int start = firstItem < 0 ? request->argument : firstItem;
        // The last page is cut to what is left: offset 40 of 45 gives 5 items, and an offset at or
        // past the total gives an empty page.
        const int size = static_cast<int>(std::clamp<qint64>(total - request->argument, 0, 20));
        VezOreListResult<int> page;
        page.data.resize(size);
        std::iota(page.data.begin(), page.data.end(), start);
        page.total = total;
        HeldAnswers::answer(request, std::move(page));
    }
    static void fail(Request* request)
    {
        // failedFurtherPageWaitsForRetry looks for this text in failureText(), so the two have to
        // change together.
        HeldAnswers::fail(request, std::make_exception_ptr(ConnectionException(u"Verbindung getrennt"_s)));
    }
};

// range(20, 3) is 20, 21, 22 and a size of 0 is an empty list. It serves both as page data and as
// the expected content of a query.
QList<int> range(int first, int size)
{
    QList<int> values(size);
    std::iota(values.begin(), values.end(), first);
    return values;
}

// A query whose first page (20 of `total`) has arrived.
std::unique_ptr<PagedQuery<int>> loaded(FakePages& pages, qint64 total, int distance = 2)
{
    auto query = std::make_unique<PagedQuery<int>>(pages.function(), PagedQueryBase::Options{distance, true});
    // restart() makes its request before it returns, so pages.last() is already the request for
    // the first page.
    query->restart();
    FakePages::answer(pages.last(), total);
    return query;
}

// A page of 20 numbers for `offset` of a list that claims to have no end: numbers from the offset on, or
// always the same first 20 when `repeating`.
QCoro::Task<VezOreListResult<int>> endlessPage(int offset, bool repeating, int* asked)
{
    // Counted through a pointer because the caller needs the number of calls even when the read
    // ends in an exception. The counter has to outlive the task.
    ++*asked;
    VezOreListResult<int> page;
    // No count of entries reaches this total, so the read can end only by a page without new
    // entries or by the page limit.
    page.total = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 20; ++i)
        page.data.append(repeating ? i : offset + i);
    co_return page;
}

} // namespace

// Each test builds its own page source and query, so the tests do not depend on their order. A
// slot ending in _data fills the table for the test of the same name.
class TstPagedQuery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A view that builds every item in turn, as a user scrolling to the end makes it.
    void furtherPagesNearTheEnd_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("total");
        QTest::addColumn<QList<qsizetype>>("triggers");
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<QStringList>("traces");

        // With distance 2 the item at count - 2 asks for the next page: 20 - 2 = 18, then 40 - 2 =
        // 38. The third page brings the last 5 items; building item 45 - 2 = 43 then finds 45 < 45
        // false and asks for nothing.
        QTest::newRow("job list, 45") << 2 << 45 << QList<qsizetype>{18, 38} << QList<int>{20, 40}
                                      << QStringList{u"hasMore 20 < 45 true"_s, u"hasMore 40 < 45 true"_s,
                                                     u"hasMore 45 < 45 false"_s};
        QTest::newRow("recipient list, 30") << 1 << 30 << QList<qsizetype>{19} << QList<int>{20}
                                            << QStringList{u"hasMore 20 < 30 true"_s, u"hasMore 30 < 30 false"_s};
        // 1 - 2 is -1, a position that is never built, so not even a trace line is expected.
        QTest::newRow("one job") << 2 << 1 << QList<qsizetype>{} << QList<int>{} << QStringList{};
        // Item 18 is built and the check is traced, but 20 < 20 is false and no request follows.
        QTest::newRow("total equals the page")
            << 2 << 20 << QList<qsizetype>{} << QList<int>{} << QStringList{u"hasMore 20 < 20 false"_s};
        QTest::newRow("empty") << 1 << 0 << QList<qsizetype>{} << QList<int>{} << QStringList{};
    }
    void furtherPagesNearTheEnd()
    {
        QFETCH(int, distance);
        QFETCH(int, total);
        QFETCH(QList<qsizetype>, triggers);
        QFETCH(QList<int>, offsets);
        QFETCH(QStringList, traces);

        FakePages pages;
        QList<qsizetype> triggeredAt;
        QList<int> askedFor;
        std::unique_ptr<PagedQuery<int>> query;
        // The hasMore lines have to reach standard output, where captureStdout picks them up.
        Log::setLogLevel(LogLevel::debug);
        const QString output = TestSupport::captureStdout([&] {
            query = loaded(pages, total, distance);
            // count() is read anew in each round, so the loop runs on into the items that an
            // answer has just appended.
            for (qsizetype position = 0; position < query->count(); ++position)
            {
                const qsizetype requests = pages.count();
                query->itemBuilt(position);
                // An unchanged number of requests means that building this item did not ask for a
                // page.
                if (pages.count() == requests)
                    continue;
                triggeredAt.append(position);
                askedFor.append(pages.last()->argument);
                QVERIFY(query->isLoadingMore());
                // The items still built while the page loads ask for nothing more.
                for (qsizetype rest = position; rest < query->count(); ++rest)
                    query->itemBuilt(rest);
                QCOMPARE(pages.count(), requests + 1);
                FakePages::answer(pages.last(), total);
                QVERIFY(!query->isLoadingMore());
            }
        });
        // A failed check inside the lambda returns from the lambda only, so the level is set back
        // in that case too.
        Log::setLogLevel(LogLevel::warning);

        QCOMPARE(triggeredAt, triggers);
        QCOMPARE(askedFor, offsets);
        QCOMPARE(query->items(), range(0, total));
        QCOMPARE(query->total(), total);
        QStringList written;
        for (const QString& line : output.split(u'\n'))
        {
            // The comparison starts at "hasMore", so whatever the log writes before it on the line
            // does not matter, and other lines are passed over.
            if (const qsizetype at = line.indexOf(u"hasMore "_s); at >= 0)
                written.append(line.mid(at));
        }
        QCOMPARE(written, traces);
    }

    // The total promises 30, the pages bring fewer: a further page is asked for once per count, however
    // often the last item is built again, until a refresh starts the pages anew.
    void furtherPageAskedOncePerCount_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<QList<int>>("offsets");
        QTest::newRow("second page empty") << 20 << QList<int>{20};
        // The first further page brings items 20 to 24. The new count of 25 allows one more
        // request, at offset 25; it comes back empty, the count stays at 25, and nothing more is
        // asked.
        QTest::newRow("second page short") << 25 << QList<int>{20, 25};
    }
    void furtherPageAskedOncePerCount()
    {
        QFETCH(int, held);
        QFETCH(QList<int>, offsets);
        FakePages pages;
        // Pages of what the service holds, under a total of 30.
        const auto answer = [&pages, held] {
            auto* request = pages.last();
            VezOreListResult<int> page;
            // The size follows `held` and not the total: with 25 held, offset 20 gives 5 items and
            // offset 25 gives none. FakePages::answer would fill the page up to the total, which
            // is why the base class is called below.
            page.data = range(request->argument, std::clamp(held - request->argument, 0, 20));
            page.total = 30;
            FakePages::HeldAnswers::answer(request, std::move(page));
        };
        PagedQuery<int> query(pages.function(), {1, false});
        // The view building every loaded item, several times over.
        const auto buildAll = [&query] {
            for (int round = 0; round < 3; ++round)
                for (qsizetype position = 0; position < query.count(); ++position)
                    query.itemBuilt(position);
        };
        const auto askedFor = [&pages](qsizetype from) {
            QList<int> asked;
            for (qsizetype i = from; i < pages.count(); ++i)
                asked << pages.at(i)->argument;
            return asked;
        };
        // The second round runs on the same query through refresh(). It expects the same offsets
        // again, so the query must have forgotten the counts it already asked for.
        for (const bool refreshed : {false, true})
        {
            const qsizetype from = pages.count();
            if (refreshed)
                query.refresh();
            else
                query.restart();
            answer();
            // `held` is below 30 in both rows, so the loop ends at the break, once building
            // everything asks for nothing. The 5 steps only keep a query that asks forever from
            // hanging the test.
            for (int step = 0; step < 5 && query.count() < 30; ++step)
            {
                const qsizetype before = pages.count();
                buildAll();
                if (pages.count() == before)
                    break;
                QCOMPARE(pages.count(), before + 1);
                answer();
            }
            buildAll();
            // Requests of the earlier round are still recorded, so only those after `from` count;
            // the + 1 skips the request for the first page.
            QCOMPARE(askedFor(from + 1), offsets);
            QCOMPARE(query.items(), range(0, held));
            QCOMPARE(query.total(), 30);
        }
    }

    void restartDropsTheOldFirstPage()
    {
        FakePages pages;
        PagedQuery<int> query(pages.function(), {2, false});
        QSignalSpy resets(&query, &PagedQueryBase::itemsReset);
        query.restart();
        query.restart();
        QCOMPARE(pages.count(), 2);
        // Each restart reports its reset at once, before any answer has come.
        QCOMPARE(resets.size(), 2);
        // The newer request is answered first, with 100 to 102. The older answer then arrives with
        // other items and a total of 45, and neither may show.
        FakePages::answer(pages.at(1), 3, 100);
        FakePages::answer(pages.at(0), 45);
        QCOMPARE(query.firstPage(), FirstPage::loaded);
        QCOMPARE(query.items(), range(100, 3));
        QCOMPARE(query.total(), 3);
    }

    void restartDropsTheOldFurtherPage()
    {
        FakePages pages;
        auto query = loaded(pages, 45);
        // Item 18 of 20 is the trigger at the default distance of 2, so this asks for the page at
        // offset 20.
        query->itemBuilt(18);
        auto* further = pages.last();
        query->restart();
        QVERIFY(!query->isLoadingMore());
        QCOMPARE(query->count(), 0);
        FakePages::answer(pages.last(), 2, 500);
        // This page belongs to the list before the restart; mixed in, it would put 20 to 39 behind
        // 500 and 501.
        FakePages::answer(further, 45);
        QCOMPARE(query->items(), range(500, 2));
        QCOMPARE(query->total(), 2);
        QCOMPARE(query->furtherPage(), FurtherPage::idle);
    }

    void failedFurtherPageWaitsForRetry()
    {
        FakePages pages;
        auto query = loaded(pages, 45);
        query->itemBuilt(18);
        FakePages::fail(pages.last());
        QCOMPARE(query->furtherPage(), FurtherPage::failed);
        QVERIFY(!query->isLoadingMore());
        QVERIFY2(query->failureText().contains(u"Verbindung getrennt"_s), qPrintable(query->failureText()));
        // The failure costs only the further page: the 20 items already loaded stay.
        QCOMPARE(query->count(), 20);

        // Building the item again does not ask again by itself.
        query->itemBuilt(18);
        QCOMPARE(pages.count(), 2);

        // The retry asks for the same offset, 20, and clears the failure text at once instead of
        // waiting for the answer.
        query->retry();
        QCOMPARE(pages.count(), 3);
        QCOMPARE(pages.last()->argument, 20);
        QVERIFY(query->isLoadingMore());
        QVERIFY(query->failureText().isEmpty());
        FakePages::answer(pages.last(), 45);
        QCOMPARE(query->items(), range(0, 40));
        QCOMPARE(query->furtherPage(), FurtherPage::idle);
    }

    void failedFirstPage()
    {
        FakePages pages;
        PagedQuery<int> query(pages.function(), {2, false});
        query.restart();
        QCOMPARE(query.firstPage(), FirstPage::pending);
        FakePages::fail(pages.last());
        QCOMPARE(query.firstPage(), FirstPage::failed);
        QVERIFY(query.failure());
        QVERIFY(!query.failureText().isEmpty());
        // After a failed first page retry() sends nothing; the test starts over with restart(),
        // which also clears the failure.
        query.retry();
        QCOMPARE(pages.count(), 1);

        query.restart();
        QCOMPARE(query.firstPage(), FirstPage::pending);
        QVERIFY(!query.failure());
        FakePages::answer(pages.last(), 5);
        QCOMPARE(query.items(), range(0, 5));
    }

    void refreshKeepsItemsUntilTheAnswer()
    {
        FakePages pages;
        // Distance 1 moves the trigger to item 19, the last of the page.
        auto query = loaded(pages, 45, 1);
        query->itemBuilt(19);
        auto* further = pages.last();
        QSignalSpy resets(query.get(), &PagedQueryBase::itemsReset);
        QSignalSpy appends(query.get(), &PagedQueryBase::itemsAppended);

        query->refresh();
        QVERIFY(query->isRefreshing());
        QVERIFY(!query->isLoadingMore());
        QCOMPARE(pages.last()->argument, 0);
        auto* fresh = pages.last();
        // The further page asked for before the refresh answers meanwhile: it is not mixed in.
        FakePages::answer(further, 45);
        query->itemBuilt(19);
        // The three requests are the first page, the further page at 20 and the refresh at 0.
        // Building item 19 during the refresh adds none.
        QCOMPARE(pages.count(), 3);
        QCOMPARE(query->items(), range(0, 20));
        QCOMPARE(query->firstPage(), FirstPage::loaded);

        FakePages::answer(fresh, 50, 1000);
        QVERIFY(!query->isRefreshing());
        QCOMPARE(query->items(), range(1000, 20));
        QCOMPARE(query->total(), 50);
        // The spies were set up after the first page, so this one reset is the refresh, and the
        // overtaken page never shows up as an append.
        QCOMPARE(resets.size(), 1);
        QCOMPARE(appends.size(), 0);

        // A failed refresh leaves the list as it was.
        query->refresh();
        FakePages::fail(pages.last());
        QVERIFY(!query->isRefreshing());
        // The failure is reported by refreshFailed() alone; firstPage() stays at loaded because
        // the old items are still there to show.
        QVERIFY(query->refreshFailed());
        QCOMPARE(query->items(), range(1000, 20));
        QCOMPARE(query->firstPage(), FirstPage::loaded);
    }

    // A reread of the items 0..19 from `from`; an item read again is its old number plus 100.
    void rereadWritesItemsInPlace_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<int>>("read");
        QTest::addColumn<PagedQueryBase::Match>("match");
        QTest::addColumn<QList<int>>("changedRows");

        using Match = PagedQueryBase::Match;
        // Entry i of the answer is compared with row from + i, so 105, 106 and 107 read from 5
        // meet rows 5, 6 and 7.
        QTest::newRow("at its place") << 5 << QList<int>{105, 106, 107} << Match::atItsPlace << QList<int>{5, 6, 7};
        // 104 is item 4, now found where the list has item 5. It is skipped, while 106 and 107
        // still meet their own rows.
        QTest::newRow("at its place, one moved down: only the same ones")
            << 5 << QList<int>{104, 106, 107} << Match::atItsPlace << QList<int>{6, 7};
        QTest::newRow("at its place, all moved down") << 5 << QList<int>{104, 105} << Match::atItsPlace << QList<int>{};
        // Here the matching row is looked up in the list, so 104 reaches row 4 although it was
        // read for row 5.
        QTest::newRow("anywhere, all moved down") << 5 << QList<int>{104, 105} << Match::anywhere << QList<int>{4, 5};
        // 150 would be item 50, which is not loaded, and is dropped. 103 is written to row 3
        // although that lies before `from`.
        QTest::newRow("anywhere, one not listed") << 5 << QList<int>{150, 103} << Match::anywhere << QList<int>{3};
        // 120 would belong to row 20, past the 20 loaded items; a reread does not append it.
        QTest::newRow("past the loaded items")
            << 18 << QList<int>{118, 119, 120} << Match::atItsPlace << QList<int>{18, 19};
    }
    void rereadWritesItemsInPlace()
    {
        QFETCH(int, from);
        QFETCH(QList<int>, read);
        QFETCH(PagedQueryBase::Match, match);
        QFETCH(QList<int>, changedRows);
        FakePages pages;
        auto query = loaded(pages, 45);
        QSignalSpy changes(query.get(), &PagedQueryBase::itemsChanged);

        // The comparison takes the new entry first and the listed one second: 107 % 100 is 7, so
        // 107 is item 7 read again.
        QCoro::Task<void> reread =
            query->reread(from, match, [](const int& fresh, const int& listed) { return fresh % 100 == listed; });
        QCOMPARE(pages.last()->argument, from);
        VezOreListResult<int> page;
        page.data = read;
        page.total = 45;
        FakePages::HeldAnswers::answer(pages.last(), std::move(page));

        QList<int> expected = range(0, 20);
        for (int row : changedRows)
            expected[row] += 100;
        QCOMPARE(query->items(), expected);
        // All changed rows are announced by one signal, and a reread that matched nothing sends
        // none.
        QCOMPARE(changes.size(), changedRows.isEmpty() ? 0 : 1);
        QCOMPARE(query->count(), 20);
    }

    // A job the list holds by a shared pointer keeps its object, so that whoever holds it sees the news;
    // an answer that a refresh overtook changes nothing.
    void rereadKeepsSharedItemsAndDropsOvertakenAnswers()
    {
        TestSupport::HeldAnswers<int, VezOreListResult<std::shared_ptr<int>>> pages;
        PagedQuery<std::shared_ptr<int>> query(pages.function(), {1, false});
        query.restart();
        VezOreListResult<std::shared_ptr<int>> first;
        first.data = {std::make_shared<int>(1), std::make_shared<int>(2)};
        first.total = 2;
        pages.answer(pages.last(), std::move(first));
        // A second owner of the object in row 1. Equal pointers later show that the object was
        // kept, and *held that the new value was written into it.
        const std::shared_ptr<int> held = query.items().at(1);
        const auto same = [](const std::shared_ptr<int>& fresh, const std::shared_ptr<int>& listed) {
            return *fresh % 100 == *listed;
        };

        QCoro::Task<void> reread = query.reread(0, PagedQueryBase::Match::anywhere, same);
        VezOreListResult<std::shared_ptr<int>> again;
        again.data = {std::make_shared<int>(102)};
        again.total = 2;
        pages.answer(pages.last(), std::move(again));
        QCOMPARE(query.items().at(1), held);
        QCOMPARE(*held, 102);

        QCoro::Task<void> overtaken = query.reread(0, PagedQueryBase::Match::anywhere, same);
        auto* late = pages.last();
        query.refresh();
        // 201 % 100 is 1, so this entry would match row 0. The value staying 1 shows that the
        // answer was dropped and not merely unmatched.
        VezOreListResult<std::shared_ptr<int>> stale;
        stale.data = {std::make_shared<int>(201)};
        stale.total = 2;
        pages.answer(late, std::move(stale));
        QCOMPARE(*query.items().at(0), 1);
        // While the refresh runs, nothing is read again.
        const int asked = pages.count();
        QCoro::Task<void> during = query.reread(0, PagedQueryBase::Match::anywhere, same);
        QCOMPARE(pages.count(), asked);
    }

    // A whole list read page by page (the command line, the resend): a page that brings nothing new ends
    // it; a list that keeps bringing new entries fails after 5,000 pages instead of being cut short.
    void readingToTheEnd_data()
    {
        QTest::addColumn<bool>("repeating");
        QTest::addColumn<int>("pagesAsked");
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("endless");
        // The second page holds 0 to 19 again, so the read stops after 2 requests and keeps 20
        // entries.
        QTest::newRow("the same page again") << true << 2 << 20 << false;
        // Each page brings 20 new numbers, so the page limit ends the read. The exception leaves
        // no partial list, hence 0 entries.
        QTest::newRow("new entries without end") << false << PagedReading::maximumPages << 0 << true;
    }
    void readingToTheEnd()
    {
        QFETCH(bool, repeating);
        QFETCH(int, pagesAsked);
        QFETCH(int, entries);
        QFETCH(bool, endless);
        int asked = 0;
        QString failure;
        qsizetype read = 0;
        try
        {
            // An entry counts as new by its identity string, here the number itself. The lambda
            // refers to locals of this method, which holds because awaitTask returns only with the
            // finished result.
            const PagedReading::Listing<int> listing = TestSupport::awaitTask(PagedReading::fetchPages<int>(
                [&](int offset) { return endlessPage(offset, repeating, &asked); },
                PagedReading::PageWalk<int>{.all = true,
                                            .identity = [](const int& entry) { return QString::number(entry); }}));
            read = listing.list.data.size();
        }
        catch (const PagedReading::EndlessListException& error)
        {
            failure = error.message();
        }
        QCOMPARE(asked, pagesAsked);
        QCOMPARE(read, entries);
        // The text names 5000 literally, while the expected number of requests follows
        // maximumPages; a new limit has to be entered here as well.
        QCOMPARE(failure,
                 endless ? u"Die Liste des Faxdienstes endet nicht: nach 5000 Seiten abgebrochen."_s : QString());
    }
};

QTEST_GUILESS_MAIN(TstPagedQuery)
#include "tst_paged_query.moc"
