#include "Task.h"

#include "TaskQueue.h"

Task::~Task() = default;

void Task::finished()
{
    // The queue may drop its reference to this task while it moves on; keep the task alive
    // until the queue has done so, then let it go.
    const Ptr keepAlive (this);

    if (auto* queue = owner.get())
        queue->taskFinished (*this);
}

TaskQueue* Task::getOwner() const
{
    return owner.get();
}
