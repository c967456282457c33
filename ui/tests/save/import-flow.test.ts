import { afterEach, describe, expect, it, vi } from "vitest";
import { importFromFile, importFromPath, maxSaveBytes, pickPath, tooLargeMessage } from "../../src/save/importFlow";
import type { SaveSummary } from "../../src/core/records";
import { callHost, hasHostBridge, listenHost } from "../../src/host";

const fakeSave = { fileName: "x.sav" } as SaveSummary;

function host(answers: Record<string, (args: unknown) => unknown>) {
  const calls: string[] = [];
  const call = async (cmd: string, args?: unknown) => {
    calls.push(cmd);
    const f = answers[cmd];
    if (!f) throw new Error(`forbidden: ${cmd}`);
    return f(args);
  };
  return { call, calls };
}

afterEach(() => {
  vi.restoreAllMocks();
  delete (globalThis as { hostBridge?: unknown }).hostBridge;
});

describe("importFromPath", () => {
  it.each([
    ["exactly the limit is read", maxSaveBytes, true],
    ["one byte over is refused unread", maxSaveBytes + 1, false],
  ])("%s", async (_label, size, read) => {
    const h = host({ "plugin:fs|stat": () => ({ size }), "plugin:fs|read_file": () => new Uint8Array(4).buffer });
    const out = await importFromPath("/a.sav", { call: h.call, readSave: () => fakeSave });
    expect(out.ok).toBe(read);
    expect(h.calls.includes("plugin:fs|read_file")).toBe(read);
  });

  it("gives the size in MB to one decimal", () => {
    expect(tooLargeMessage(20_000_000)).toMatch(/^That file is 19\.1 MB — too large to be a save\./);
    expect(tooLargeMessage(64 * 1_048_576)).toMatch(/^That file is 64\.0 MB/);
  });

  it("reads anyway when the status query fails, and hands the reader the exact bytes", async () => {
    const h = host({ "plugin:fs|read_file": () => [1, 2, 3] });
    const readSave = vi.fn((_p: string, b: Uint8Array) => ({ ...fakeSave, fileSize: b.length }) as SaveSummary);
    const out = await importFromPath("/a.sav", { call: h.call, readSave });
    expect(out).toEqual({ ok: true, save: { fileName: "x.sav", fileSize: 3 } });
    expect(readSave.mock.calls[0][0]).toBe("/a.sav");
    expect([...readSave.mock.calls[0][1]]).toEqual([1, 2, 3]);
  });

  it("a bigger file than its status said is still refused before a reader sees it", async () => {
    const h = host({ "plugin:fs|stat": () => ({ size: 10 }), "plugin:fs|read_file": () => new Uint8Array(maxSaveBytes + 1) });
    const readSave = vi.fn(() => fakeSave);
    expect((await importFromPath("/a.sav", { call: h.call, readSave })).ok).toBe(false);
    expect(readSave).not.toHaveBeenCalled();
  });

  it.each([
    ["a refused read", () => { throw new Error("forbidden path: /a.sav"); }, () => fakeSave],
    ["an answer without bytes", () => ({ nope: 1 }), () => fakeSave],
    ["a reader that throws", () => new Uint8Array(2), () => { throw new Error("reader bug"); }],
  ])("%s ends in the read message and a console line", async (_label, read, readSave) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const h = host({ "plugin:fs|stat": () => ({ size: 2 }), "plugin:fs|read_file": read });
    expect(await importFromPath("/a.sav", { call: h.call, readSave })).toEqual({ ok: false, error: "Could not read that save file." });
    expect(log).toHaveBeenCalledWith("Failed to import save:", expect.anything());
  });
});

describe("importFromFile (the browser's own picker)", () => {
  const file = (size: number, bytes: () => ArrayBuffer) => ({ name: "main", size, arrayBuffer: async () => bytes() });

  it("reads up to the limit by the file's name, refuses a larger one unread", async () => {
    const readSave = vi.fn((_p: string, b: Uint8Array) => ({ ...fakeSave, fileSize: b.length }) as SaveSummary);
    expect(await importFromFile(file(3, () => new Uint8Array([1, 2, 3]).buffer), readSave))
      .toEqual({ ok: true, save: { fileName: "x.sav", fileSize: 3 } });
    expect(readSave.mock.calls[0][0]).toBe("main");
    const read = vi.fn(() => new ArrayBuffer(0));
    expect(await importFromFile(file(20_000_000, read), readSave)).toEqual({ ok: false, error: tooLargeMessage(20_000_000) });
    expect(read).not.toHaveBeenCalled();
  });

  it("a failed read or a throwing reader ends in the read message", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const gone = file(2, () => { throw new Error("NotReadableError"); });
    expect(await importFromFile(gone, () => fakeSave)).toEqual({ ok: false, error: "Could not read that save file." });
    expect(await importFromFile(file(2, () => new ArrayBuffer(2)), () => { throw new Error("reader bug"); }))
      .toEqual({ ok: false, error: "Could not read that save file." });
    expect(log).toHaveBeenCalledWith("Failed to import save:", expect.anything());
  });
});

describe("pickPath", () => {
  it.each([
    ["a path", "/x.sav", { path: "/x.sav" }],
    ["cancel", null, {}],
    ["a list", ["/x.sav"], {}],
  ])("%s", async (_label, answer, expected) => {
    const h = host({ "plugin:dialog|open": () => answer });
    expect(await pickPath(h.call)).toEqual(expected);
  });

  it("sends the filters in order and reports a failing dialog", async () => {
    let sent: unknown;
    expect(await pickPath(async (_c, a) => { sent = a; return null; })).toEqual({});
    expect(sent).toEqual({ options: { multiple: false, directory: false, filters: [
      // A 3DS save manager's "main" and files without an extension show under the first filter.
      { name: "Save Files", extensions: ["sav", "dsv", "dst", "bin", "dat", "srm", "main", ""] },
      { name: "All Files", extensions: ["*"] },
    ] } });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await pickPath(async () => { throw new Error("x"); })).toEqual({ error: "Could not open file picker." });
    expect(log).toHaveBeenCalledWith("Failed to open file picker:", expect.anything());
  });
});

describe("host bridge", () => {
  it("outside the host every call rejects", async () => {
    expect(hasHostBridge()).toBe(false);
    await expect(callHost("plugin:fs|stat", { path: "/a" })).rejects.toThrow();
  });

  it("passes calls through and subscribes and unsubscribes events", async () => {
    const invoke = vi.fn(async (cmd: string) => (cmd === "plugin:event|listen" ? 42 : null));
    const callbacks = new Map<number, (v: unknown) => void>();
    const unregisterCallback = vi.fn((id: number) => callbacks.delete(id));
    (globalThis as { hostBridge?: unknown }).hostBridge = {
      invoke,
      transformCallback: (fn: (v: unknown) => void) => { callbacks.set(7, fn); return 7; },
      unregisterCallback,
    };
    expect(hasHostBridge()).toBe(true);
    await callHost("plugin:fs|stat", { path: "/a" });
    expect(invoke).toHaveBeenLastCalledWith("plugin:fs|stat", { path: "/a" }, undefined);
    const seen: unknown[] = [];
    const stop = await listenHost("lumivarrent://drag-drop", (e) => seen.push(e.payload));
    expect(invoke).toHaveBeenLastCalledWith("plugin:event|listen",
      { event: "lumivarrent://drag-drop", target: { kind: "Webview", label: "main" }, handler: 7 }, undefined);
    callbacks.get(7)!({ event: "lumivarrent://drag-drop", id: 42, payload: { paths: ["/p"] } });
    expect(seen).toEqual([{ paths: ["/p"] }]);
    stop();
    stop();
    expect(unregisterCallback).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenLastCalledWith("plugin:event|unlisten", { event: "lumivarrent://drag-drop", eventId: 42 }, undefined);
  });
});
