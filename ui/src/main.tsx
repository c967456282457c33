import { render } from "preact";
import { loadCore } from "./core";

// The core's lookups are synchronous, so it must be loaded before anything mounts.
async function start(): Promise<void> {
  const root = document.getElementById("root")!;
  await loadCore();
  const { App } = await import("./app/App");
  render(<App />, root);
}

start().catch((err) => {
  console.error("Failed to start:", err);
  const root = document.getElementById("root");
  if (root) root.textContent = "Lumivarrent could not start.";
});
