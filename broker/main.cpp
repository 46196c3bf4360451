#include "broker/QuillmarkAutomationBroker.h"

int main() {
  return quillmark::QuillmarkAutomationBroker::main();
}
