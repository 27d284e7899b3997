#pragma once

#include "utils/async_task.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "vezOre/models/vezore_list_result.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The state of a list that the service hands out page by page, without any widget: what a list model
// and its view follow through the signals.
//   - restart() starts over: a new query generation, an empty list and the first page (offset 0).
//   - refresh() asks for the first page again but keeps the loaded items in view; when it arrives it
//     replaces items and total in one step.
//   - itemBuilt(position) is called by the view for every item it builds. At position count - distance,
//     while no further page is loading or has failed, it asks for offset = count if count < total. A
//     further page is asked for once per count: when it brings nothing although the total promised more,
//     the same count asks again only after a refresh or retry().
//   - A failed further page stays failed until retry(); a failed refresh leaves the items as they were.
//   - Every answer carries the generation it was asked for; one from an older generation (a request that
//     a restart or refresh replaced) is dropped, whenever it arrives.
//   - reread(from, …) reads the page at `from` again and writes what it brings into the loaded items it
//     matches, in place: rows, scroll position and focus of a list stay as they are.
class PagedQueryBase : public QObject
{
    Q_OBJECT

public:
    enum class FirstPage
    {
        none,
        pending,
        failed,
        loaded,
    };

    enum class FurtherPage
    {
        idle,
        loading,
        failed,
    };

    // How an item read again finds the loaded item it stands for: only the one at its own place, or the
    // first one from the top (an item added to the list meanwhile moves the others down).
    enum class Match
    {
        atItsPlace,
        anywhere,
    };

    struct Options
    {
        // How far before the end of the loaded items a further page is asked for (1: at the last one).
        int distance = 1;
        // Writes the debug line "hasMore {count} < {total} {result}" for every test of count < total.
        bool traceHasMore = false;
    };

    FirstPage firstPage() const { return _firstPage; }
    FurtherPage furtherPage() const { return _furtherPage; }
    bool isLoadingMore() const { return _furtherPage == FurtherPage::loading; }
    bool isRefreshing() const { return _refreshing; }
    qint64 total() const { return _total; }
    quint64 generation() const { return _generation; }
    virtual qsizetype count() const = 0;

    // The failure of the first page, of the last further page or of the last refresh, and its text form.
    const std::exception_ptr& failure() const { return _failure; }
    const QString& failureText() const { return _failureText; }
    bool refreshFailed() const { return _refreshFailed; }

    virtual void restart() = 0;
    virtual void refresh() = 0;
    // Asks again for the further page that failed; nothing otherwise.
    virtual void retry() = 0;
    void itemBuilt(qsizetype position);

Q_SIGNALS:
    // Around a change of the list as a whole (emptied by a restart, replaced by a refresh).
    void itemsAboutToBeReset();
    void itemsReset();
    // Around items appended at the end, rows first..last.
    void itemsAboutToBeAppended(qsizetype first, qsizetype last);
    void itemsAppended();
    // First-page state, further-page state, refresh flag, total or failure changed.
    void stateChanged();
    // Loaded items were written in place (a reread); count and order are as they were.
    void itemsChanged();

protected:
    explicit PagedQueryBase(Options options, QObject* parent);
    virtual void _requestFurther() = 0;
    void _setFailure(std::exception_ptr failure);

    Options _options;
    FirstPage _firstPage = FirstPage::none;
    FurtherPage _furtherPage = FurtherPage::idle;
    bool _refreshing = false;
    bool _refreshFailed = false;
    qint64 _total = 0;
    quint64 _generation = 0;
    std::exception_ptr _failure;
    QString _failureText;
    // The count at which the last further page was asked for; -1 after a restart or refresh.
    qsizetype _furtherAskedAt = -1;
};

namespace PagedQueryDetail {
// An item read again takes the place of the loaded one; one held by a shared pointer keeps its object and
// gets the new content written into it, so that whoever holds it (a details dialog) sees the change.
template <typename T>
void takeOver(T& loaded, T&& fresh)
{
    loaded = std::move(fresh);
}

template <typename T>
void takeOver(std::shared_ptr<T>& loaded, std::shared_ptr<T>&& fresh)
{
    *loaded = std::move(*fresh);
}
} // namespace PagedQueryDetail

template <typename T>
class PagedQuery : public PagedQueryBase
{
public:
    // Asks the service for the page at `offset`. Whatever it calls must outlive a running request; the
    // query itself may go first, a late answer is then dropped.
    using Fetch = std::function<QCoro::Task<VezOreListResult<T>>(int offset)>;
    // Whether an item read again (`fresh`) is the same as a loaded one (the same job, the same recipient).
    using Same = std::function<bool(const T& fresh, const T& loaded)>;

    PagedQuery(Fetch fetch, Options options, QObject* parent = nullptr)
        : PagedQueryBase(options, parent), _fetch(std::move(fetch))
    {
    }

    qsizetype count() const override { return _items.size(); }
    const QList<T>& items() const { return _items; }
    // The loaded item itself, so that a change made elsewhere (a new job status) shows where it is listed.
    T& item(qsizetype position) { return _items[position]; }

    void restart() override
    {
        ++_generation;
        _refreshing = false;
        _refreshFailed = false;
        _furtherPage = FurtherPage::idle;
        _furtherAskedAt = -1;
        _setFailure({});
        _firstPage = FirstPage::pending;
        Q_EMIT itemsAboutToBeReset();
        _items.clear();
        _total = 0;
        Q_EMIT itemsReset();
        Q_EMIT stateChanged();
        _start(Request::first, 0);
    }

    void refresh() override
    {
        if (_firstPage != FirstPage::loaded)
        {
            restart();
            return;
        }
        ++_generation;
        _refreshing = true;
        _refreshFailed = false;
        _furtherPage = FurtherPage::idle;
        _furtherAskedAt = -1;
        _setFailure({});
        Q_EMIT stateChanged();
        _start(Request::refresh, 0);
    }

    void retry() override
    {
        if (_furtherPage == FurtherPage::failed && !_refreshing)
            _requestFurther();
    }

    // Reads the page at `from` again, with `fetch` (the query's own when empty), and writes each item it
    // brings into the loaded item that `same` and `match` pick, then reports itemsChanged(). Nothing while
    // the first page is not loaded or a refresh runs; an answer that a restart or refresh overtook is
    // dropped. A failure of the read reaches the caller.
    QCoro::Task<void> reread(qsizetype from, Match match, Same same, Fetch fetch = {})
    {
        if (_firstPage != FirstPage::loaded || _refreshing)
            co_return;
        QPointer<PagedQueryBase> self(this);
        const quint64 generation = _generation;
        const Fetch& read = fetch ? fetch : _fetch;
        QCoro::Task<VezOreListResult<T>> task = read(static_cast<int>(from));
        VezOreListResult<T> page = co_await std::move(task);
        if (!self || generation != _generation || _refreshing)
            co_return;
        if (_takeOver(from, match, same, std::move(page.data)))
            Q_EMIT itemsChanged();
    }

protected:
    void _requestFurther() override
    {
        _furtherPage = FurtherPage::loading;
        _setFailure({});
        Q_EMIT stateChanged();
        _start(Request::further, _items.size());
    }

private:
    enum class Request
    {
        first,
        further,
        refresh,
    };

    void _start(Request request, qsizetype offset)
    {
        runDetached(_load(request, _generation, static_cast<int>(offset)));
    }

    QCoro::Task<void> _load(Request request, quint64 generation, int offset)
    {
        QPointer<PagedQueryBase> self(this);
        Outcome<VezOreListResult<T>> page = co_await captured(_fetch, offset);
        if (!self || generation != _generation)
            co_return;
        if (page)
            _arrive(request, std::move(*page));
        else
            _fail(request, page.failure());
    }

    void _fail(Request request, std::exception_ptr failure)
    {
        switch (request)
        {
        case Request::first:
            _firstPage = FirstPage::failed;
            break;
        case Request::further:
            _furtherPage = FurtherPage::failed;
            break;
        case Request::refresh:
            _refreshing = false;
            _refreshFailed = true;
            break;
        }
        _setFailure(std::move(failure));
        Q_EMIT stateChanged();
    }

    void _arrive(Request request, VezOreListResult<T> page)
    {
        if (request == Request::further)
        {
            if (!page.data.isEmpty())
            {
                const qsizetype first = _items.size();
                Q_EMIT itemsAboutToBeAppended(first, first + page.data.size() - 1);
                _items.append(std::move(page.data));
                Q_EMIT itemsAppended();
            }
            _total = page.total;
            _furtherPage = FurtherPage::idle;
        }
        else if (request == Request::refresh)
        {
            Q_EMIT itemsAboutToBeReset();
            _items = std::move(page.data);
            _total = page.total;
            Q_EMIT itemsReset();
            _refreshing = false;
        }
        else
        {
            if (!page.data.isEmpty())
            {
                Q_EMIT itemsAboutToBeAppended(0, page.data.size() - 1);
                _items = std::move(page.data);
                Q_EMIT itemsAppended();
            }
            _total = page.total;
            _firstPage = FirstPage::loaded;
        }
        Q_EMIT stateChanged();
    }

    bool _takeOver(qsizetype from, Match match, const Same& same, QList<T> fresh)
    {
        bool changed = false;
        if (match == Match::atItsPlace)
        {
            for (qsizetype index = 0; index < fresh.size() && from + index < _items.size(); ++index)
            {
                if (!same(fresh.at(index), _items.at(from + index)))
                    continue;
                PagedQueryDetail::takeOver(_items[from + index], std::move(fresh[index]));
                changed = true;
            }
            return changed;
        }
        // From the top, each loaded item takes the first item read that is the same.
        for (qsizetype row = 0; row < _items.size() && !fresh.isEmpty(); ++row)
        {
            for (qsizetype index = 0; index < fresh.size(); ++index)
            {
                if (!same(fresh.at(index), _items.at(row)))
                    continue;
                PagedQueryDetail::takeOver(_items[row], std::move(fresh[index]));
                fresh.removeAt(index);
                changed = true;
                break;
            }
        }
        return changed;
    }

    Fetch _fetch;
    QList<T> _items;
};
