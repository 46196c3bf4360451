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

}  // namespace quillmark::QuillmarkMain
