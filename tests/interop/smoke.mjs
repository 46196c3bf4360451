// Proves the SDK installed from the lock file loads: the client and its stdio
// transport are what the interoperability test drives the MCP helper with.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

if (typeof Client !== "function" || typeof StdioClientTransport !== "function") {
  console.error("The MCP client SDK did not load.");
  process.exit(1);
}
const client = new Client({ name: "quillmark-interop-smoke", version: "1.0.0" });
if (typeof client.connect !== "function") {
  console.error("The MCP client has no connect method.");
  process.exit(1);
}
console.log("MCP client SDK loaded.");
