#include "forms/patterns.h"

// In a comment it is no finding: co_await (ready
// ? first() : second()).
QCoro::Task<void> patterns(bool ready, QTextStream& out)
{
    co_await (ready
                  ? first()
                  : second());
    co_await QtConcurrent::run([] { return 1; });
    out << u"Text";
    out << u"Text"_s;
    auto task = ready ? first() : second();
    co_await std::move(task);
}
