import { Component, Fragment, options, type ComponentChildren } from "preact";

interface ErrorInfo { componentStack?: string }

interface State { hasError: boolean; error: unknown; errorInfo: ErrorInfo | null }

export function crashReport(error: unknown, info: ErrorInfo | null): string {
  const e = error as { message?: unknown; stack?: unknown } | null | undefined;
  const message = e && typeof e.message === "string" && e.message !== "" ? e.message : "(no message)";
  const stack = e && typeof e.stack === "string" && e.stack !== "" ? e.stack : "(no stack)";
  const components = info && typeof info.componentStack === "string" && info.componentStack !== ""
    ? info.componentStack : "(none)";
  return ["Lumivarrent crash report", `Error: ${message}`, "Stack:", stack, "", "Component stack:", components].join("\n");
}

// Preact hands a boundary no component stack of its own; build one from the vnode that threw
// and its parents, innermost first.
interface VNodeLike { type?: unknown; __?: VNodeLike | null }
function componentStackOf(vnode: VNodeLike | null | undefined): string {
  const lines: string[] = [];
  for (let v = vnode; v && lines.length < 50; v = v.__) {
    const t = v.type as { displayName?: string; name?: string } | string | undefined;
    if (typeof t === "function" && t !== Fragment) lines.push(`    in ${(t as { displayName?: string }).displayName || (t as { name?: string }).name || "Anonymous"}`);
  }
  return lines.join("\n");
}
type CatchHook = (error: unknown, vnode: VNodeLike, oldVNode?: unknown, info?: ErrorInfo) => void;
const hooks = options as unknown as { __e?: CatchHook };
const previousCatch = hooks.__e;
if (previousCatch) {
  hooks.__e = (error, vnode, oldVNode, info) => {
    const componentStack = info?.componentStack || componentStackOf(vnode) || undefined;
    previousCatch(error, vnode, oldVNode, { ...info, componentStack });
  };
}

export class ErrorBoundary extends Component<{ children?: ComponentChildren }, State> {
  override state: State = { hasError: false, error: null, errorInfo: null };

  static override getDerivedStateFromError(error: unknown): Partial<State> {
    return { hasError: true, error };
  }

  override componentDidCatch(error: unknown, info?: ErrorInfo): void {
    const errorInfo: ErrorInfo = { componentStack: info?.componentStack };
    console.error("Uncaught error in Lumivarrent:", error, errorInfo);
    this.setState({ hasError: true, error, errorInfo });
  }

  private copy = (): void => {
    try {
      const text = crashReport(this.state.error, this.state.errorInfo);
      const clip = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
      clip?.writeText(text).catch(() => {});
    } catch {
      // No feedback by design.
    }
  };

  private recover = (): void => {
    this.setState({ hasError: false, error: null, errorInfo: null });
  };

  override render() {
    if (!this.state.hasError) return this.props.children;
    const err = this.state.error as { message?: unknown } | null;
    const message = err && typeof err.message === "string" ? err.message : err != null ? String(err) : "";
    return (
      <div class="lm-error-screen" role="alert">
        <div class="lm-error-card">
          <div class="lm-error-icon" aria-hidden="true">⚠</div>
          <h2>Something went wrong</h2>
          <p>Lumivarrent hit an unexpected error. Your save and vault data are still safe.</p>
          {this.state.error != null && <pre class="lm-error-details">{message}</pre>}
          <div class="lm-error-actions">
            <button type="button" class="lm-select-toggle" onClick={this.copy}>Copy details</button>
            <button type="button" class="lm-select-toggle" onClick={this.recover}>Try to recover</button>
            <button type="button" class="lm-primary-action" onClick={() => location.reload()}>Reload app</button>
          </div>
        </div>
      </div>
    );
  }
}

(ErrorBoundary as { displayName?: string }).displayName = "ErrorBoundary";
