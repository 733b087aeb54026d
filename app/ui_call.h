// Running a piece of work on the user-interface thread from any thread. From a worker the
// call blocks until the user-interface thread has run it (the worker's window messages);
// on the user-interface thread it runs at once.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <utility>

// Runs `work` in the thread of `context` and returns when it ran. Nothing runs when
// `context` is null. The user-interface thread must never wait for the calling worker
// while it is inside this call (it would wait for itself).
template <typename Work>
void RunOnUiThread(QObject* context, Work&& work) {
    if (!context) return;
    if (QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}
