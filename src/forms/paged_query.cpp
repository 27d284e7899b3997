/*
 * Decides when a built row makes the list ask for its next page, and keeps a failure together with
 * its text.
 */
#include "forms/paged_query.h"

using namespace Qt::StringLiterals;

PagedQueryBase::PagedQueryBase(Options options, QObject* parent) : QObject(parent), _options(options) {}

void PagedQueryBase::itemBuilt(qsizetype position)
{
    if (_firstPage != FirstPage::loaded || _refreshing || _furtherPage != FurtherPage::idle)
        return;
    const qsizetype loaded = count();
    // With 20 items loaded and a distance of 1, only position 19 asks.
    if (position != loaded - _options.distance || loaded == _furtherAskedAt)
        return;
    const bool hasMore = loaded < _total;
    if (_options.traceHasMore)
    {
        Log::d(u"hasMore "_s % QString::number(loaded) % u" < "_s % QString::number(_total) % u' ' %
               (hasMore ? u"true"_s : u"false"_s));
    }
    if (!hasMore)
        return;
    // Noted before the request, so that building the same row again does not repeat it.
    _furtherAskedAt = loaded;
    _requestFurther();
}

void PagedQueryBase::_setFailure(std::exception_ptr failure)
{
    _failure = std::move(failure);
    _failureText = _failure ? errorText(_failure) : QString();
}
