// What the interoperability scripts share: collecting failed checks, watching
// the helper's messages on their way to the SDK client, and the verdict.

export const problems = [];

export function check(condition, text) {
  if (!condition) problems.push(text);
}

export function sameJson(left, right) {
  return JSON.stringify(left) === JSON.stringify(right);
}

// Every message from the helper passes `watch` before the client sees it.
export function watchMessages(transport, watch) {
  let handler = null;
  Object.defineProperty(transport, "onmessage", {
    configurable: true,
    get: () => handler,
    set: (next) => {
      handler = next && ((message) => {
        watch(message);
        next(message);
      });
    },
  });
}

// After the client has closed: the helper must have exited with status 0.
// Prints the problems and exits with 1, or prints `success`.
export function report(helperProcess, success) {
  if (helperProcess) {
    check(helperProcess.exitCode === 0,
          `the helper exited with ${helperProcess.exitCode} (${helperProcess.signalCode})`);
  }
  if (problems.length > 0) {
    for (const problem of problems) console.error(problem);
    process.exit(1);
  }
  console.log(success);
}
