#include "mcp/MCPHelperProgram.h"
#include "platform/base/HeapRelease.h"

int main(int argc, char** argv) {
  // A tool call may carry 32 MiB, copied more than once on its way: freed,
  // those copies must leave the process rather than stay in a heap.
  quillmark::HeapRelease::keepLargeBuffersMapped();
  return quillmark::runMCPHelper(argc, argv);
}
