#pragma once

// Driving a real display from e2e tests: waiting while Qt's events run, and
// xdotool as a second X client, the way a user's input arrives.

#include <QStringList>

#include <functional>

namespace quillmark::test {

// Runs events until `done` holds or the time is up; returns `done()`.
bool waitFor(const std::function<bool()>& done, int milliseconds = 5000);

// Lets events arrive that must change nothing.
void settle(int milliseconds = 300);

// Runs xdotool with `arguments`, handling events meanwhile so that grabs and
// drags it starts are answered; true when it exited normally with status 0.
bool xdotool(const QStringList& arguments, int milliseconds = 10000);

}  // namespace quillmark::test
