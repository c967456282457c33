import { render } from "preact";
import { loadCore } from "./core";
import { App } from "./app/App";
import { ErrorBoundary } from "./app/ErrorBoundary";
import { trackFocusSource } from "./common/focusSource";
import { warmFonts, warmNameSizes } from "./common/warmup";
import { prepareVault } from "./vault/store";
import "./app/styles.css";

// The core's lookups are synchronous, so it must be loaded before anything mounts.
async function start(): Promise<void> {
  const root = document.getElementById("root")!;
  trackFocusSource();
  await Promise.all([loadCore(), prepareVault()]);
  render(<ErrorBoundary><App /></ErrorBoundary>, root);
  // Once the first view has painted: the views not shown yet then open without making fonts.
  requestAnimationFrame(() => setTimeout(() => void warmNameSizes().then(() => warmFonts()), 0));
}

start().catch((err) => {
  console.error("Failed to start:", err);
  const root = document.getElementById("root");
  if (root) root.textContent = "Lumivarrent could not start.";
});
