// Handing a file to the user: through the host's save command inside the desktop host, the
// browser's own download outside it.
import { afterEach, describe, expect, it, vi } from "vitest";
import { saveDownload } from "../../src/common/download";

afterEach(() => {
  vi.restoreAllMocks();
  delete (globalThis as { hostBridge?: unknown }).hostBridge;
});

function fakeHost(answer: (args: unknown, options: unknown) => unknown) {
  const invoke = vi.fn(async (_cmd: string, args: unknown, options: unknown) => answer(args, options));
  (globalThis as { hostBridge?: unknown }).hostBridge = { invoke, transformCallback: () => 1, unregisterCallback: () => {} };
  return invoke;
}

describe("saveDownload", () => {
  it("inside the host sends the bytes and the encoded name, and says where the file landed", async () => {
    const invoke = fakeHost(() => ({ path: "/home/p/Downloads/Mr. Mime (2).png", name: "Mr. Mime (2).png", folder: "Downloads" }));
    expect(await saveDownload("Mr. Mime.png", new Blob(["PNG"]))).toEqual({ ok: true, shownAs: "Downloads/Mr. Mime (2).png" });
    const [cmd, args, options] = invoke.mock.calls[0];
    expect(cmd).toBe("plugin:download|save");
    expect([...(args as Uint8Array)]).toEqual([80, 78, 71]);
    expect(options).toEqual({ headers: { "Lumi-File-Name": "Mr.%20Mime.png" } });
  });

  it("a refusal of the host becomes its text, with a console line", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    fakeHost(() => { throw new Error("failed to save a.json in /x: Read-only file system (os error 30)"); });
    expect(await saveDownload("a.json", new Blob(["{}"])))
      .toEqual({ ok: false, error: "failed to save a.json in /x: Read-only file system (os error 30)" });
    expect(log).toHaveBeenCalledWith("Failed to save a download:", expect.anything());
  });

  it("in a browser the page's own download takes the file", async () => {
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
    expect(await saveDownload("lumivarrent-2026-12-16.json", new Blob(["{}"]))).toEqual({ ok: true });
    expect((click.mock.contexts[0] as HTMLAnchorElement).download).toBe("lumivarrent-2026-12-16.json");
  });
});
