#pragma once

// The program's body: the relaunch wait, then the application object, the
// last-capture store and the controller, then the event loop.

namespace quillmark::QuillmarkMain {

// Returns the process's exit status, 0 whenever it returns.
int main(int argc, char** argv);

}  // namespace quillmark::QuillmarkMain
