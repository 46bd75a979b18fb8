#include "ui/nested_wait.h"

#include <QPointer>
#include <QTimer>

#include <utility>
#include <vector>

namespace kelo {

namespace {

int depth = 0;

struct Pending {
    QPointer<QObject> context;
    std::function<void()> work;
};

std::vector<Pending>& pending()
{
    static std::vector<Pending> list;
    return list;
}

// From the event loop, not from the end of the wait: the operation that
// waited is still on the stack when its wait ends.
void schedule()
{
    QTimer::singleShot(0, [] {
        if (depth > 0)
            return;
        std::vector<Pending> ready;
        ready.swap(pending());
        for (Pending& item : ready)
            if (item.context)
                item.work();
    });
}

} // namespace

NestedWait::NestedWait()
{
    ++depth;
}

NestedWait::~NestedWait()
{
    if (--depth == 0 && !pending().empty())
        schedule();
}

bool NestedWait::active()
{
    return depth > 0;
}

void NestedWait::when_idle(QObject* context, std::function<void()> work)
{
    pending().push_back({context, std::move(work)});
    if (depth == 0)
        schedule();
}

} // namespace kelo
