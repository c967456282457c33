// Typed wrapper over core.wasm. loadCore() runs once before the interface mounts; every export
// below is synchronous afterwards.
import { bindCore, type CoreModule } from "./module";
import { primeData } from "./data";
import { setNumberFormatFromLocale } from "./saves";

let mod: CoreModule | null = null;

export interface LoadCoreOptions {
  // The module's bytes, for hosts that cannot fetch them (tests under Node).
  wasmBinary?: Uint8Array;
}

export async function loadCore(options: LoadCoreOptions = {}): Promise<void> {
  if (mod) return;
  const { default: createCore } = await import("./wasm/core.mjs");
  const m = (await createCore(options.wasmBinary ? { wasmBinary: options.wasmBinary } : {})) as CoreModule;
  bindCore(m);
  mod = m;
  primeData();
  setNumberFormatFromLocale();
}

export { coreVersion } from "./module";
export * from "./data";
export * from "./saves";
