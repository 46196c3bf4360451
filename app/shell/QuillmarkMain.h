#pragma once

// The program's body: the relaunch wait, then the application object, the
// last-capture store and the controller, then the event loop.

#include <functional>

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

}  // namespace quillmark::QuillmarkMain
