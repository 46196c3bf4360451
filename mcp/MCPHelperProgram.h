#pragma once

// The MCP helper program: `--self-check` and `--describe-tools` print their
// JSON and exit; otherwise the helper checks that it runs from inside its
// application's bundle and serves MCP on standard input and output until the
// input ends. Standard output carries nothing but protocol messages (or the
// switch's JSON); logs go to standard error.

namespace quillmark {

// The exit status: 0 after a switch and after the connection ended, non-zero
// when the start failed.
int runMCPHelper(int argc, char** argv);

}  // namespace quillmark
