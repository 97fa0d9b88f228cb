// Waiting for the event a case needs (a model that has listed a folder, an
// editor that opened, a tip that went, an object that is gone, a signal, a
// word of another process), however long it takes on a busy machine: the
// event loop runs until it has happened. Only the common guard against an
// endless block (time_limit.h) ends a wait for an event that never comes, and
// the case then fails.
#pragma once
#include <QCoreApplication>
#include <QtCore/qtestsupport_core.h>
#include <chrono>
#include <utility>

#include "time_limit.h"

// The common guard, for Qt's own waits (QSignalSpy::wait, QProcess::waitFor...,
// QTest::qWaitForWindowExposed).
constexpr int kEndlessBlockMs = static_cast<int>(std::chrono::milliseconds(kEndlessBlock).count());

// Lets the event loop run, deleting what was left to be deleted, until
// `happened` holds; false only when the guard ran out first.
template <class F>
[[nodiscard]] bool WaitFor(F&& happened)
{
    return QTest::qWaitFor(std::forward<F>(happened), kEndlessBlockMs);
}
