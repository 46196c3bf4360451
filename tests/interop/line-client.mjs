// The reference MCP client SDK as a test's hands: it connects to the MCP
// helper over stdio and makes the tool calls a test writes to its standard
// input, one JSON object a line ({"name": ..., "arguments": {...}}), each
// answered on its standard output with one line: {"result": <the SDK's tool
// result>} or {"error": <why the SDK threw>}. The SDK checks every result
// against the tool's output schema before it is answered. At the end of its
// input the client closes the session and writes {"closed": {"exitCode",
// "signal"}} of the helper.
//
// Usage: node line-client.mjs <path of QuillmarkMCP> [<log file>]
//   The helper's standard error (and so that of the application it launches)
//   goes to the log file when one is given.
import { openSync } from "node:fs";
import { createInterface } from "node:readline";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [helper, log] = process.argv.slice(2);
if (!helper) {
  console.error("usage: node line-client.mjs <path of QuillmarkMCP> [<log file>]");
  process.exit(2);
}

const answer = (value) => process.stdout.write(`${JSON.stringify(value)}\n`);

// The test's private HOME and XDG folders reach the helper only through an
// explicit environment: the SDK otherwise passes a reduced default one.
const transport = new StdioClientTransport({
  command: helper, args: [], env: { ...process.env },
  stderr: log ? openSync(log, "a") : "inherit",
});
const client = new Client({ name: "quillmark-line-client", version: "1.0.0" });
try {
  await client.connect(transport);
} catch (error) {
  answer({ error: `connect: ${error?.message ?? error}` });
  process.exit(1);
}
const helperProcess = transport._process;
answer({ connected: client.getServerVersion() ?? null });

// One call at a time, in the order written: a test's steps depend on the
// results before them.
const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
for await (const line of lines) {
  if (line.trim() === "") continue;
  let request;
  try {
    request = JSON.parse(line);
  } catch (error) {
    answer({ error: `not JSON: ${error.message}` });
    continue;
  }
  try {
    const result = await client.callTool(
      { name: request.name, arguments: request.arguments ?? {} }, undefined,
      { timeout: request.timeoutMs ?? 60000 });
    answer({ result });
  } catch (error) {
    answer({ error: `${error?.name ?? "Error"}: ${error?.message ?? error}` });
  }
}

await client.close();
// The helper ends once its input is closed; give it a moment to be reaped.
for (let waited = 0; helperProcess && helperProcess.exitCode === null &&
     helperProcess.signalCode === null && waited < 5000; waited += 50) {
  await new Promise((resolve) => setTimeout(resolve, 50));
}
answer({ closed: { exitCode: helperProcess?.exitCode ?? null, signal: helperProcess?.signalCode ?? null } });
