// One host for a whole test file: started before its first test, stopped after its last.
import { before, after } from "node:test";
import { ownDisplay, startHost } from "./webdriver.mjs";

export function hostForFile(options) {
  const shared = { app: undefined, page: () => shared.app.session };
  before(async () => {
    shared.app = await startHost(options);
  });
  after(async () => {
    await shared.app?.stop();
  });
  return shared;
}

// The same on an X server of its own, for a file whose pointer and keys go through the X server:
// the tier's other files share the tier's display, and their windows open over each other.
export function ownWindowForFile({ screen = false } = {}) {
  const shared = { app: undefined, x: undefined, page: () => shared.app.session };
  before(async () => {
    shared.x = await ownDisplay({ screen });
    shared.app = await startHost({ env: { DISPLAY: shared.x.display } });
  });
  after(async () => {
    await shared.app?.stop();
    shared.x?.stop();
  });
  return shared;
}
