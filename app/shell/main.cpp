/*
 * Passes the command line on and returns the result as the exit status.
 */
#include "app/shell/QuillmarkMain.h"

int main(int argc, char** argv) {
  return quillmark::QuillmarkMain::main(argc, argv);
}
