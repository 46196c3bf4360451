// Drives the built MCP helper with the reference MCP client SDK the way busy
// clients do: right after connect, 32 pings and 32 tool calls are issued at
// once with Promise.all, before any answer has been read. Every call must be
// answered, each once and with nothing else, and the session must stay open.
//
// Usage: node pipelined.mjs <path of QuillmarkMCP> present|absent
//   present: the application answers list_sources with its own failure; the
//            calls it cannot take at once are refused as busy
//   absent:  the application cannot be launched; every call gets the
//            fallback failure
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { check, problems, report, sameJson, watchMessages } from "./checks.mjs";

const [helper, mode] = process.argv.slice(2);
if (!helper || (mode !== "present" && mode !== "absent")) {
  console.error("usage: node pipelined.mjs <path of QuillmarkMCP> present|absent");
  process.exit(2);
}

const failures = {
  fallback: {
    code: "CONNECTION_FAILED",
    message: "Quillmark could not complete this request. Check Assistant Connections in Settings.",
    committed: false,
    retryable: true,
  },
  application: { code: "NOT_FOUND", committed: false, message: "No such source.", retryable: false },
  busy: {
    code: "DOCUMENT_BUSY",
    message: "Too many assistant operations are in progress. Wait for a result before retrying.",
    committed: false,
    retryable: true,
  },
};
const expected = mode === "absent" ? ["fallback"] : ["application", "busy"];
const tool = mode === "absent" ? "get_app_state" : "list_sources";
const count = 32;

// The failure the result carries, by name, or null when it is not well-formed.
function failureOf(result) {
  if (result.isError !== true || result.content?.length !== 1) return null;
  const [item] = result.content;
  if (item.type !== "text") return null;
  let text;
  try {
    text = JSON.parse(item.text);
  } catch {
    return null;
  }
  if (!sameJson(text, result.structuredContent)) return null;
  const name = Object.keys(failures).find((key) => {
    const failure = failures[key];
    return Object.keys(failure).length === Object.keys(text).length &&
      Object.keys(failure).every((member) => text[member] === failure[member]);
  });
  return name ?? null;
}

const transport = new StdioClientTransport({ command: helper, args: [], env: { ...process.env } });
const received = [];
watchMessages(transport, (message) => received.push(message));

const client = new Client({ name: "quillmark-interop-pipelined", version: "1.0.0" });
let helperProcess = null;
try {
  await client.connect(transport);
  helperProcess = transport._process;
  const calls = [];
  for (let index = 0; index < count; ++index) calls.push(client.ping());
  for (let index = 0; index < count; ++index) {
    calls.push(client.callTool({ name: tool, arguments: {} }));
  }
  const answers = await Promise.all(calls);

  for (const answer of answers.slice(0, count)) {
    check(sameJson(answer, {}), `a ping was answered with ${JSON.stringify(answer)}`);
  }
  const seen = {};
  for (const result of answers.slice(count)) {
    const name = failureOf(result);
    check(expected.includes(name), `a ${tool} call was answered with ${JSON.stringify(result)}`);
    seen[name] = (seen[name] ?? 0) + 1;
  }
  if (mode === "present") check(seen.application > 0, "no call reached the application");

  // The session is still open.
  check(sameJson(await client.ping(), {}), "the ping after the calls was not answered");
  check(helperProcess.exitCode === null, "the helper has ended");

  // Nothing but one result for each request: initialize, the calls, the last ping.
  const ids = received.map((message) => message.id);
  check(received.every((message) => message.jsonrpc === "2.0" && "result" in message),
        `the helper sent other messages: ${JSON.stringify(received.filter((m) => !("result" in m)))}`);
  check(new Set(ids).size === ids.length && ids.length === 2 * count + 2,
        `the helper sent ${ids.length} answers for ${2 * count + 2} requests`);
  console.log(`${tool}: ${JSON.stringify(seen)}`);
} catch (error) {
  problems.push(`the session failed: ${error?.stack ?? error}`);
} finally {
  await client.close();
}
report(helperProcess,
       `The MCP helper answered ${2 * count} pipelined calls with the application ${mode}.`);
