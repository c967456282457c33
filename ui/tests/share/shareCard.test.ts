import { describe, expect, it, vi } from "vitest";
import type { SlotCard } from "../../src/cards/cards";
import type { SaveSummary } from "../../src/core/records";
import {
  downloadShareCard, renderShareCard, roundedRectPath, shareCardData, shareCardFileName, type ShareCardData, type ShareCardEnv,
} from "../../src/share/shareCard";

interface Op { op: string; args: unknown[]; fillStyle?: unknown; font?: unknown; baseline?: unknown; smoothing?: unknown }

// A 2D context that records what is drawn, with the state each call was made in.
function recordingEnv(opts: { context?: boolean; blob?: boolean; image?: boolean } = {}) {
  const ops: Op[] = [];
  const state: Record<string, unknown> = { fillStyle: "", font: "", textBaseline: "alphabetic", imageSmoothingEnabled: true };
  const record = (op: string) => (...args: unknown[]) => {
    ops.push({ op, args, fillStyle: state.fillStyle, font: state.font, baseline: state.textBaseline, smoothing: state.imageSmoothingEnabled });
    if (op === "createLinearGradient") return { addColorStop: record("addColorStop") };
    if (op === "measureText") return { width: String(args[0]).length * 10 };
    return undefined;
  };
  const ctx = new Proxy(state, {
    get: (t, k: string) => (k in t ? t[k] : record(k)),
    set: (t, k: string, v) => ((t[k] = v), true),
  });
  const canvas = {
    width: 0, height: 0,
    getContext: () => (opts.context === false ? null : ctx),
    toBlob: (cb: (b: Blob | null) => void) => cb(opts.blob === false ? null : new Blob(["png"], { type: "image/png" })),
  };
  const env: ShareCardEnv = {
    createCanvas: () => canvas as unknown as HTMLCanvasElement,
    loadImage: async () => (opts.image === false ? null : ({} as CanvasImageSource)),
  };
  const texts = () => ops.filter((o) => o.op === "fillText").map((o) => ({ text: o.args[0], x: o.args[1], y: o.args[2], color: o.fillStyle, font: o.font }));
  return { env, ops, texts, canvas };
}

const data = (over: Partial<ShareCardData> = {}): ShareCardData => ({
  nickname: "SPARKY", speciesName: "Pikachu", dexNo: "#25", level: 30, types: ["Electric"], nature: "Timid",
  ability: "Static", heldItem: "None", otName: "ASH", trainerId: 42, spriteUrl: "/sprites/gen1/25.png", isShiny: false,
  moves: [{ name: "Thunder Shock", pp: "30 PP" }], ...over,
});

describe("share-card file names", () => {
  it.each([
    ["Mr. Mime!", "lumivarrent-Mr_Mime_.png"],
    ["Ho-Oh_2", "lumivarrent-Ho-Oh_2.png"],
    ["", "lumivarrent-pokemon.png"],
    ["ピカチュウ", "lumivarrent-_.png"],
    ["a  b", "lumivarrent-a_b.png"],
  ])("%j gives %s", (nick, file) => expect(shareCardFileName(nick)).toBe(file));
});

describe("the card's input from a slot card", () => {
  const save = { trainerName: "RED", trainerId: 42 } as SaveSummary;
  it.each([
    ["a save card takes the save's trainer", { source: "live", name: "A" }, { otName: "RED", trainerId: 42 }],
    ["a vault card without a trainer id shows none, even with a save loaded", { source: "vault", name: "A", otName: "MAY", vaultSource: { trainerId: null } }, { otName: "MAY", trainerId: undefined }],
    ["a vault card takes its source's id", { source: "vault", name: "A", vaultSource: { trainerId: 7 } }, { otName: "RED", trainerId: 7 }],
  ] as const)("%s", (_n, card, want) => {
    expect(shareCardData(card as unknown as SlotCard, save)).toMatchObject(want);
  });

  it("fills missing texts and refuses a slot without a creature", () => {
    expect(shareCardData({ id: 1, source: "live", name: "X" }, undefined)).toEqual({
      nickname: "X", speciesName: "X", dexNo: "#???", level: undefined, types: undefined, nature: "—", ability: "—",
      heldItem: "None", otName: "—", trainerId: undefined, spriteUrl: undefined, isShiny: false, moves: [],
    });
    expect(shareCardData({ id: 1, source: "live" }, save)).toBeUndefined();
  });
});

describe("rendering", () => {
  it("paints the shiny card gold with its mark and the normal one green without", async () => {
    for (const [shiny, stops, mark] of [[true, ["#fff5c8", "#f4c870"], true], [false, ["#e6f6ee", "#b4e0cc"], false]] as const) {
      const r = recordingEnv();
      expect(await renderShareCard(data({ isShiny: shiny }), r.env)).toBeInstanceOf(Blob);
      expect([r.canvas.width, r.canvas.height]).toEqual([640, 880]);
      expect(r.ops.filter((o) => o.op === "addColorStop").map((o) => o.args)).toEqual([[0, stops[0]], [1, stops[1]]]);
      expect(r.texts().some((t) => t.text === "★ SHINY" && t.x === 484 && t.y === 64 && t.color === "#a0791a")).toBe(mark);
    }
  });

  it("writes every line at its place", async () => {
    const r = recordingEnv();
    await renderShareCard(data({ types: ["Electric", "Shadow"] }), r.env);
    const at = (text: string) => r.texts().find((t) => t.text === text);
    expect(at("SPARKY")).toMatchObject({ x: 56, y: 64, color: "#0f2e28", font: "800 42px 'Trebuchet MS', 'Segoe UI', sans-serif" });
    expect(at("Pikachu · #25 · Lv. 30")).toMatchObject({ x: 56, y: 116, color: "#56736d" });
    expect(at("ASH (00042)")).toMatchObject({ x: 56, y: 490 + 3 * 54 + 18 });
    expect(at("ORIGINAL TRAINER")).toMatchObject({ y: 652 });
    expect(at("30 PP")).toMatchObject({ x: 530, y: 728 });
    // Pills: measured width + 28, then 10 apart; an unknown type is grey-green.
    expect(at("ELECTRIC")).toMatchObject({ x: 70, y: 446 });
    expect(at("SHADOW")).toMatchObject({ x: 56 + 80 + 28 + 10 + 14 });
    const fills = r.ops.filter((o) => o.op === "fill").map((o) => o.fillStyle);
    expect(fills).toEqual(["rgba(255, 255, 255, 0.88)", "#e8c547", "#68a090"]);
    const draw = r.ops.find((o) => o.op === "drawImage")!;
    expect([draw.args.slice(1), draw.smoothing]).toEqual([[200, 160, 240, 240], false]);
    expect(at("Lumivarrent · Gen 3 Vault")).toMatchObject({ x: 56, y: 818 });
  });

  it.each([
    [0, 818], [3, 818], [4, 834], [6, 834],
  ])("with %d moves the footer stands at %d, below the last move line", async (n, y) => {
    const r = recordingEnv();
    const moves = Array.from({ length: n }, (_, i) => ({ name: `Move ${i}`, pp: "5 PP" }));
    await renderShareCard(data({ moves, level: 0, trainerId: undefined, types: [], nature: "" }), r.env);
    const t = r.texts();
    expect(t.filter((x) => String(x.text).startsWith("Move ")).map((x) => x.y)).toEqual([726, 754, 782, 810].slice(0, Math.min(n, 4)));
    expect(t.find((x) => x.text === "Lumivarrent · Gen 3 Vault")!.y).toBe(y);
    expect(t.some((x) => x.text === "Pikachu · #25")).toBe(true);
    expect(t.some((x) => x.text === "ASH")).toBe(true);
    expect(t.find((x) => x.y === 490 + 18)!.text).toBe("—");
  });

  it("answers none without a context or an encoding, and leaves out a sprite that does not load", async () => {
    expect(await renderShareCard(data(), recordingEnv({ context: false }).env)).toBeNull();
    expect(await renderShareCard(data(), recordingEnv({ blob: false }).env)).toBeNull();
    const r = recordingEnv({ image: false });
    expect(await renderShareCard(data(), r.env)).toBeInstanceOf(Blob);
    expect(r.ops.some((o) => o.op === "drawImage")).toBe(false);
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
    expect(await downloadShareCard(data(), recordingEnv({ blob: false }).env)).toBeNull();
    expect(click).not.toHaveBeenCalled();
    expect(await downloadShareCard(data({ nickname: "Mr. Mime!" }), recordingEnv().env)).toEqual({ ok: true });
    expect((click.mock.contexts[0] as HTMLAnchorElement).download).toBe("lumivarrent-Mr_Mime_.png");
    click.mockRestore();
  });

  it("rounds the corners with radius capped at half the side", () => {
    const r = recordingEnv();
    const ctx = r.canvas.getContext()! as unknown as CanvasRenderingContext2D;
    roundedRectPath(ctx, 10, 20, 100, 20, 16);
    expect(r.ops.map((o) => [o.op, ...o.args])).toEqual([
      ["beginPath"], ["moveTo", 20, 20], ["lineTo", 100, 20], ["quadraticCurveTo", 110, 20, 110, 30], ["lineTo", 110, 30],
      ["quadraticCurveTo", 110, 40, 100, 40], ["lineTo", 20, 40], ["quadraticCurveTo", 10, 40, 10, 30], ["lineTo", 10, 30],
      ["quadraticCurveTo", 10, 20, 20, 20], ["closePath"],
    ]);
  });
});
