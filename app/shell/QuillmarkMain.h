#pragma once

// The program's body: the relaunch wait, then the application object, the
// last-capture store and the controller, then the event loop.

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace quillmark {
class AppController;
}

namespace quillmark::QuillmarkMain {

// Returns the process's exit status, 0 whenever it returns. `prepare` sees
// the controller before the launch goes on; the program passes none, test
// hosts install their own seams there.
int main(int argc, char** argv, const std::function<void(AppController&)>& prepare = {});

// Qt's own settings (the file dialog's history, places and view) go to our
// settings folder instead of ~/.config/QtProject.conf; without a usable one,
// to the private runtime folder, which the session's end empties.
void placeToolkitSettings();
// The arguments as a running instance receives them: every name made
// absolute against this start's folder, whether it exists or not (the
// instance has a folder of its own, and says itself what it cannot open);
// switches as they are.
QStringList forwardedArguments(const std::vector<std::string>& arguments);

}  // namespace quillmark::QuillmarkMain
