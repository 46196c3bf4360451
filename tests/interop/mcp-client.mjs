// Drives the built MCP helper with the reference MCP client SDK over stdio:
// the helper must initialise with a version the SDK speaks, list its 18 tools
// with schemas the SDK's validator compiles, and answer a tool call, with the
// application absent, with its fallback failure as an error result.
//
// Usage: node mcp-client.mjs <path of QuillmarkMCP>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { ErrorCode, LATEST_PROTOCOL_VERSION, McpError } from "@modelcontextprotocol/sdk/types.js";
import { AjvJsonSchemaValidator } from "@modelcontextprotocol/sdk/validation/ajv";
import { check, problems, report, sameJson, watchMessages } from "./checks.mjs";

const expectedTools = [
  "get_app_state", "update_preferences", "get_document_history", "navigate_history",
  "set_document_page", "perform_native_action", "get_capabilities", "list_sources",
  "acquire_image", "inspect_document", "mark_regions", "edit_document", "commit_edit",
  "cancel_operation", "get_operation", "present_document", "export_document", "release_document",
];
const fallbackFailure = {
  code: "CONNECTION_FAILED",
  message: "Quillmark could not complete this request. Check Assistant Connections in Settings.",
  committed: false,
  retryable: true,
};

const helper = process.argv[2];
if (!helper) {
  console.error("usage: node mcp-client.mjs <path of QuillmarkMCP>");
  process.exit(2);
}

// The harness's private HOME and XDG folders reach the helper only through
// an explicit environment: the SDK otherwise passes a reduced default one.
const transport = new StdioClientTransport({ command: helper, args: [], env: { ...process.env } });

// The initialize answer is seen on its way to the client.
let negotiated = null;
watchMessages(transport, (message) => {
  if (message.id === 0 && message.result?.protocolVersion) {
    negotiated = message.result.protocolVersion;
  }
});

const client = new Client({ name: "quillmark-interop", version: "1.0.0" });
let helperProcess = null;
try {
  await client.connect(transport);
  helperProcess = transport._process;
  check(negotiated === LATEST_PROTOCOL_VERSION,
        `negotiated protocol version ${negotiated}, expected ${LATEST_PROTOCOL_VERSION}`);
  check(client.getServerVersion()?.name === "Quillmark", "the server does not call itself Quillmark");
  check(client.getServerCapabilities()?.tools !== undefined, "the server declares no tools capability");
  check(typeof client.getInstructions() === "string" && client.getInstructions().length > 0,
        "the server gives no instructions");

  await client.ping();

  // listTools also compiles every output schema with the SDK's validator.
  const { tools, nextCursor } = await client.listTools();
  check(nextCursor === undefined, "the tool list has a next page");
  check(sameJson(tools.map((tool) => tool.name), expectedTools),
        `tool names: ${tools.map((tool) => tool.name).join(", ")}`);
  const validator = new AjvJsonSchemaValidator();
  for (const tool of tools) {
    check(tool.inputSchema?.type === "object", `${tool.name}: the input schema is no object schema`);
    check(tool.outputSchema?.type === "object", `${tool.name}: the output schema is no object schema`);
    check(tool.description?.startsWith("Quillmark: "), `${tool.name}: description`);
    check(tool.annotations?.title?.startsWith("Quillmark: "), `${tool.name}: annotation title`);
    try {
      validator.getValidator(tool.inputSchema);
      const output = validator.getValidator(tool.outputSchema);
      check(output(fallbackFailure).valid, `${tool.name}: the failure form does not match its output schema`);
    } catch (error) {
      problems.push(`${tool.name}: a schema does not compile: ${error.message}`);
    }
  }

  // The compacted edit schema still tells valid operations from invalid ones.
  const edit = tools.find((tool) => tool.name === "edit_document");
  if (edit) {
    const validate = validator.getValidator(edit.inputSchema);
    const base = { document_id: "D", expected_version: "1", idempotency_key: "K" };
    check(validate({ ...base, operations: [{ op: "reset_all" }] }).valid,
          "edit_document refuses a reset_all operation");
    check(validate({ ...base, operations: [{ op: "add", tool: "arrow", start: [0, 0], end: [1, 1] }] }).valid,
          "edit_document refuses an arrow");
    check(!validate({ ...base, operations: [{ op: "reset_all", id: "A" }] }).valid,
          "edit_document accepts reset_all with an id");
    check(!validate({ ...base, operations: [{ op: "add", tool: "freehand", points: [[0, 0], [1, 1]], start: [0, 0] }] }).valid,
          "edit_document accepts freehand points with only a start");
  }

  const result = await client.callTool({ name: "get_app_state", arguments: {} });
  check(result.isError === true, "a call without the application is not an error result");
  check(sameJson(result.structuredContent, fallbackFailure),
        `structured content: ${JSON.stringify(result.structuredContent)}`);
  check(result.content?.length === 1 && result.content[0].type === "text" &&
        sameJson(JSON.parse(result.content[0].text), fallbackFailure),
        `content: ${JSON.stringify(result.content)}`);

  try {
    await client.callTool({ name: "Get_App_State", arguments: {} });
    problems.push("a tool name in other letter case was called");
  } catch (error) {
    check(error instanceof McpError && error.code === ErrorCode.InvalidParams,
          `an unknown tool failed with ${error}`);
  }
} catch (error) {
  problems.push(`the session failed: ${error?.stack ?? error}`);
} finally {
  await client.close();
}
report(helperProcess, "The MCP helper works with the MCP client SDK.");
