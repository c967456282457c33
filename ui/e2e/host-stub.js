// Stands in for the desktop host inside a plain browser page: a hostBridge that answers the
// open dialog, file status and file read from files on this machine, and raises the window's
// four drag events on request. Plain JavaScript so that Node scripts (benchmarks, screenshots)
// can use it as well as the end-to-end tests.
import { readFile, stat } from "node:fs/promises";

// The host's policy for its pages, with WebAssembly compilation allowed.
export const appCsp = [
  "default-src 'self' ipc: http://ipc.localhost",
  "img-src 'self' data: blob: asset: http://asset.localhost https://asset.localhost",
  "style-src 'self' 'unsafe-inline'",
  "script-src 'self' 'wasm-unsafe-eval'",
  "font-src 'self' data:",
  "connect-src 'self' ipc: http://ipc.localhost https://*.supabase.co wss://*.supabase.co",
].join("; ");

export const eventPrefix = "lumivarrent://";

// Runs in the page before any page script.
const pageScript = `(() => {
  const callbacks = new Map();
  const listeners = [];
  let nextListener = 1;
  const fromBase64 = (b64) => {
    const bin = atob(b64);
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  };
  window.__lumiHostLog = [];
  window.hostBridge = {
    metadata: { currentWindow: { label: "main" }, currentWebview: { label: "main" } },
    eventPrefix: ${JSON.stringify(eventPrefix)},
    transformCallback(fn, once) {
      const id = crypto.getRandomValues(new Uint32Array(1))[0];
      callbacks.set(id, (v) => { if (once) callbacks.delete(id); return fn(v); });
      return id;
    },
    unregisterCallback(id) { callbacks.delete(id); },
    runCallback(id, value) {
      const fn = callbacks.get(id);
      if (fn) fn(value); else console.warn("no callback " + id);
    },
    async invoke(cmd, args = {}, options) {
      window.__lumiHostLog.push({ cmd, args });
      if (cmd === "plugin:download|save") {
        // The stub names the file as the host would; the browser's own download then takes the
        // bytes under that name, where a test reads them.
        const name = decodeURIComponent(options?.headers?.["Lumi-File-Name"] ?? "");
        const answer = JSON.parse(await window.__lumiHostCall(cmd, JSON.stringify({ name })));
        if (answer.error !== undefined) throw answer.error;
        const a = document.createElement("a");
        a.href = URL.createObjectURL(new Blob([args]));
        a.download = answer.value.name;
        document.body.append(a);
        a.click();
        a.remove();
        return answer.value;
      }
      if (cmd === "plugin:event|listen") {
        const id = nextListener++;
        listeners.push({ id, event: args.event, handler: args.handler });
        return id;
      }
      if (cmd === "plugin:event|unlisten") {
        const i = listeners.findIndex((l) => l.id === args.eventId);
        if (i >= 0) listeners.splice(i, 1);
        return null;
      }
      const answer = JSON.parse(await window.__lumiHostCall(cmd, JSON.stringify(args)));
      if (answer.error !== undefined) throw answer.error;
      if (answer.bytes !== undefined) return fromBase64(answer.bytes);
      return answer.value;
    },
  };
  window.__lumiHostEmit = (name, payload) => {
    for (const l of listeners.filter((x) => x.event === name)) {
      window.hostBridge.runCallback(l.handler, { event: name, id: l.id, payload });
    }
    return listeners.filter((x) => x.event === name).length;
  };
  // Test switch: makes number formatting throw, so that rendering fails the way an unexpected
  // fault would.
  const formatGetter = Object.getOwnPropertyDescriptor(Intl.NumberFormat.prototype, "format").get;
  Object.defineProperty(Intl.NumberFormat.prototype, "format", {
    configurable: true,
    get() {
      if (window.__lumiCrash) throw new Error("Simulated rendering fault");
      return formatGetter.call(this);
    },
  });
})();`;

// files: path -> { file: real path } | { size: n } (status only) | { error: text } (both fail).
// Files the page hands over ("plugin:download|save") become the browser's downloads.
// dialog: the next answers of the open dialog, in order: a path, null (cancel) or { error }.
export async function installHostStub(page, config = {}) {
  const state = { files: { ...(config.files ?? {}) }, dialog: [...(config.dialog ?? [])], saved: new Set() };
  await page.exposeFunction("__lumiHostCall", async (cmd, argsJson) => {
    const args = JSON.parse(argsJson);
    const reply = (v) => JSON.stringify(v);
    if (cmd === "plugin:dialog|open") {
      const next = state.dialog.length > 0 ? state.dialog.shift() : null;
      if (next && typeof next === "object" && "error" in next) return reply({ error: next.error });
      return reply({ value: next });
    }
    if (cmd === "plugin:fs|stat" || cmd === "plugin:fs|read_file") {
      const f = state.files[args.path];
      if (!f) return reply({ error: `forbidden path: ${args.path}` });
      if (f.error) return reply({ error: f.error });
      if (cmd === "plugin:fs|stat") {
        if (f.statError) return reply({ error: f.statError });
        const size = f.size ?? (await stat(f.file)).size;
        return reply({ value: { isFile: true, isDirectory: false, size } });
      }
      if (!f.file) return reply({ error: `failed to open file at path: ${args.path} with error: not found` });
      return reply({ bytes: (await readFile(f.file)).toString("base64") });
    }
    if (cmd === "plugin:download|save") {
      // Never the name of an earlier download: "name (2).ext" and on.
      let name = args.name;
      for (let n = 2; state.saved.has(name); n++) name = args.name.replace(/(\.[^.]*)?$/, (ext) => ` (${n})${ext}`);
      state.saved.add(name);
      return reply({ value: { path: `/home/player/Downloads/${name}`, name, folder: "Downloads" } });
    }
    return reply({ error: `Command ${cmd} not allowed by ACL` });
  });
  await page.addInitScript(pageScript);
  return {
    setDialog: (answers) => { state.dialog = [...answers]; },
    addFiles: (files) => Object.assign(state.files, files),
  };
}

// Raises one of the four drag events ("drag-enter", "drag-over", "drag-drop", "drag-leave").
export function emitDrag(page, name, payload = null) {
  return page.evaluate(([n, p]) => window.__lumiHostEmit(n, p), [eventPrefix + name, payload]);
}
