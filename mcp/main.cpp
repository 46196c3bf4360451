#include "mcp/MCPHelperProgram.h"

int main(int argc, char** argv) {
  return quillmark::runMCPHelper(argc, argv);
}
