declare module "*/wasm/core.mjs" {
  const createCore: (opts?: Record<string, unknown>) => Promise<unknown>;
  export default createCore;
}
