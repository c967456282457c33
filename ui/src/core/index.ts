// Typed wrapper over core.wasm. loadCore() runs once before the interface mounts; every export
// below is synchronous afterwards.
import { bindCore, type CoreModule } from "./module";

let mod: CoreModule | null = null;

export async function loadCore(): Promise<void> {
  if (mod) return;
  const { default: createCore } = await import("./wasm/core.mjs");
  mod = (await createCore()) as CoreModule;
  bindCore(mod);
}

export { coreVersion } from "./module";
