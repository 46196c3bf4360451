// Validates tool results, as the application answers them, against the
// helper's output schemas with the SDK's own validator. The argument is a
// JSON file of [{name, schema, result}].

import { readFileSync } from "node:fs";
import { AjvJsonSchemaValidator } from "@modelcontextprotocol/sdk/validation/ajv";
import { check, report } from "./checks.mjs";

const cases = JSON.parse(readFileSync(process.argv[2], "utf8"));
const validator = new AjvJsonSchemaValidator();
for (const { name, schema, result } of cases) {
  try {
    const outcome = validator.getValidator(schema)(result);
    check(outcome.valid, `${name}: ${outcome.errorMessage}`);
  } catch (error) {
    check(false, `${name}: the schema does not compile: ${error.message}`);
  }
}
check(cases.length > 0, "no results to validate");
report(null, `${cases.length} results match their output schemas`);
