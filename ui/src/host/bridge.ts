// Page side of the desktop host: every host call goes through callHost, and the page knows it
// runs inside the host by the bridge object the host defines before any page script.

export type HostCallback = (value: unknown) => void;

export interface HostBridge {
  invoke(cmd: string, args?: unknown, options?: unknown): Promise<unknown>;
  transformCallback(fn: HostCallback, once?: boolean): number;
  unregisterCallback(id: number): void;
  runCallback?(id: number, value: unknown): void;
  metadata?: { currentWindow?: { label: string }; currentWebview?: { label: string } };
  // Optional: the host may announce its reserved event prefix; otherwise the default below.
  eventPrefix?: string;
}

declare global {
  interface Window {
    hostBridge?: HostBridge;
  }
}

function bridge(): HostBridge | undefined {
  const b = (globalThis as { hostBridge?: HostBridge }).hostBridge;
  return b && typeof b === "object" && typeof b.invoke === "function" ? b : undefined;
}

// True inside the desktop host.
export function hasHostBridge(): boolean {
  return bridge() !== undefined;
}

export function callHost<T = unknown>(cmd: string, args: unknown = {}, options?: unknown): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(new Error(`Host command ${cmd} is not available outside the desktop app`));
  try {
    return Promise.resolve(b.invoke(cmd, args, options)) as Promise<T>;
  } catch (err) {
    return Promise.reject(err);
  }
}

export const defaultEventPrefix = "lumivarrent://";

export function hostEventPrefix(): string {
  const p = bridge()?.eventPrefix;
  return typeof p === "string" && p !== "" ? p : defaultEventPrefix;
}

// A delivered host event: {event, id, payload}.
export interface HostEvent<P = unknown> { event: string; id: number; payload: P }

// Subscribes to one host event of the main web view; resolves to the function that ends it.
export async function listenHost<P = unknown>(
  event: string,
  handler: (e: HostEvent<P>) => void,
): Promise<() => void> {
  const b = bridge();
  if (!b) throw new Error("Host events are not available outside the desktop app");
  const cb = b.transformCallback((value) => handler(value as HostEvent<P>));
  let eventId: unknown;
  try {
    eventId = await callHost("plugin:event|listen", {
      event,
      target: { kind: "Webview", label: "main" },
      handler: cb,
    });
  } catch (err) {
    b.unregisterCallback(cb);
    throw err;
  }
  let done = false;
  return () => {
    if (done) return;
    done = true;
    b.unregisterCallback(cb);
    callHost("plugin:event|unlisten", { event, eventId }).catch(() => {});
  };
}

// Host answers for file reads arrive as raw bytes; older channels may give a list of numbers.
export function toBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  throw new Error("The host answered a file read with no bytes");
}
