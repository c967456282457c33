import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ErrorBoundary, crashReport } from "../../src/app/ErrorBoundary";

describe("crashReport", () => {
  it.each([
    ["everything known", Object.assign(new Error("boom"), { stack: "Error: boom\n  at x" }), { componentStack: "    in App" },
      "Lumivarrent crash report\nError: boom\nStack:\nError: boom\n  at x\n\nComponent stack:\n    in App"],
    ["no stack, no component stack yet", { message: "bad" }, null,
      "Lumivarrent crash report\nError: bad\nStack:\n(no stack)\n\nComponent stack:\n(none)"],
    ["a thrown text", "oops", {}, "Lumivarrent crash report\nError: (no message)\nStack:\n(no stack)\n\nComponent stack:\n(none)"],
    ["nothing at all", null, null, "Lumivarrent crash report\nError: (no message)\nStack:\n(no stack)\n\nComponent stack:\n(none)"],
  ])("%s", (_label, error, info, text) => {
    expect(crashReport(error, info)).toBe(text);
  });
});

describe("ErrorBoundary", () => {
  let root: HTMLElement;
  afterEach(() => {
    render(null, root);
    root.remove();
    vi.restoreAllMocks();
  });

  it("shows the crash screen for a render fault and renders afresh on recover", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    root = document.createElement("div");
    document.body.appendChild(root);
    let fail = true;
    function Child() {
      if (fail) throw new Error("render fault");
      return <p class="ok">fine</p>;
    }
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });

    await act(() => render(<ErrorBoundary><Child /></ErrorBoundary>, root));
    expect(root.querySelector("[role=alert] h2")?.textContent).toBe("Something went wrong");
    expect(root.querySelector(".lm-error-details")?.textContent).toBe("render fault");
    expect(console.error).toHaveBeenCalledWith("Uncaught error in Lumivarrent:", expect.any(Error), expect.anything());

    const buttons = [...root.querySelectorAll("button")];
    expect(buttons.map((b) => b.textContent)).toEqual(["Copy details", "Try to recover", "Reload app"]);
    await act(() => buttons[0].click());
    const copied = (writeText.mock.calls[0] as unknown as [string])[0];
    expect(copied.split("\n").slice(0, 3)).toEqual(["Lumivarrent crash report", "Error: render fault", "Stack:"]);
    expect(copied).toMatch(/Component stack:\n {4}in Child/);

    fail = false;
    await act(() => buttons[1].click());
    expect(root.querySelector(".ok")?.textContent).toBe("fine");
    expect(root.querySelector("[role=alert]")).toBeNull();
  });
});
