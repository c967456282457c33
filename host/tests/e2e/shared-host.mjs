// One host for a whole test file: started before its first test, stopped after its last.
import { before, after } from "node:test";
import { startHost } from "./webdriver.mjs";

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
