// Share cards: a 640 × 880 PNG of one creature, painted on an off-screen canvas and offered
// as a download.
import type { SaveSummary } from "../core/records";
import type { SlotCard } from "../cards/cards";
import { saveDownload, saveFailedText, type SavedDownload } from "../common/download";
import type { Toast } from "../common/types";

export interface ShareCardMove { name: string; pp: string }
export interface ShareCardData {
  nickname: string;
  speciesName: string;
  dexNo: string;
  level: number | undefined;
  types: string[] | undefined;
  nature: string;
  ability: string;
  heldItem: string;
  otName: string;
  trainerId: number | undefined;
  spriteUrl: string | undefined;
  isShiny: boolean;
  moves: ShareCardMove[];
}

export const shareCardWidth = 640;
export const shareCardHeight = 880;

export const shareCardTypeColors: Readonly<Record<string, string>> = {
  normal: "#a8a77a", fire: "#ee8130", water: "#6390f0", electric: "#e8c547", grass: "#7ac74c", ice: "#96d9d6",
  fighting: "#c22e28", poison: "#a33ea1", ground: "#e2bf65", flying: "#a98ff3", psychic: "#f95587", bug: "#a6b91a",
  rock: "#b6a136", ghost: "#735797", dragon: "#6f35fc", dark: "#4f3a2d", steel: "#b7b7ce", fairy: "#d685ad",
};
const otherTypeColor = "#68a090";
const dark = "#0f2e28";
const muted = "#56736d";
const family = "'Trebuchet MS', 'Segoe UI', sans-serif";
const font = (weight: number, px: number) => `${weight} ${px}px ${family}`;

export function typeColor(type: string): string {
  const key = type.toLowerCase();
  return Object.hasOwn(shareCardTypeColors, key) ? shareCardTypeColors[key] : otherTypeColor;
}

export function shareCardFileName(nickname: string): string {
  const base = nickname.replace(/[^A-Za-z0-9_-]+/g, "_");
  return `lumivarrent-${base === "" ? "pokemon" : base}.png`;
}

// The card's input from a slot card; nothing for a slot without a creature.
export function shareCardData(card: SlotCard, save: SaveSummary | undefined): ShareCardData | undefined {
  if (!card.name) return undefined;
  const id = card.source === "vault" ? card.vaultSource?.trainerId : save?.trainerId;
  return {
    nickname: card.name,
    speciesName: card.speciesLabel || card.name,
    dexNo: card.dexNo || "#???",
    level: card.level,
    types: card.types,
    nature: card.nature || "—",
    ability: card.ability || "—",
    heldItem: card.heldItem || "None",
    otName: card.otName || save?.trainerName || "—",
    trainerId: typeof id === "number" && Number.isFinite(id) ? id : undefined,
    spriteUrl: card.spriteUrl,
    isShiny: card.isShiny === true,
    moves: card.moves ?? [],
  };
}

export function roundedRectPath(ctx: CanvasRenderingContext2D, x: number, y: number, width: number, height: number, radius: number): void {
  const c = Math.min(radius, width / 2, height / 2);
  ctx.beginPath();
  ctx.moveTo(x + c, y);
  ctx.lineTo(x + width - c, y);
  ctx.quadraticCurveTo(x + width, y, x + width, y + c);
  ctx.lineTo(x + width, y + height - c);
  ctx.quadraticCurveTo(x + width, y + height, x + width - c, y + height);
  ctx.lineTo(x + c, y + height);
  ctx.quadraticCurveTo(x, y + height, x, y + height - c);
  ctx.lineTo(x, y + c);
  ctx.quadraticCurveTo(x, y, x + c, y);
  ctx.closePath();
}

export function loadCardImage(path: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    try {
      const img = new Image();
      img.crossOrigin = "anonymous";
      img.onload = () => resolve(img);
      img.onerror = () => resolve(null);
      img.src = path;
    } catch {
      resolve(null);
    }
  });
}

export interface ShareCardEnv {
  createCanvas: () => HTMLCanvasElement;
  loadImage: (path: string) => Promise<CanvasImageSource | null>;
}

const browserEnv: ShareCardEnv = {
  createCanvas: () => document.createElement("canvas"),
  loadImage: loadCardImage,
};

// Where the footer stands: its own line, below a fourth move's line when there is one.
export function footerTop(moveCount: number): number {
  const shown = Math.min(moveCount, 4);
  return shown === 0 ? 818 : Math.max(818, 726 + (shown - 1) * 28 + 24);
}

export async function renderShareCard(data: ShareCardData, env: ShareCardEnv = browserEnv): Promise<Blob | null> {
  const canvas = env.createCanvas();
  canvas.width = shareCardWidth;
  canvas.height = shareCardHeight;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;

  const bg = ctx.createLinearGradient(0, 0, 0, shareCardHeight);
  bg.addColorStop(0, data.isShiny ? "#fff5c8" : "#e6f6ee");
  bg.addColorStop(1, data.isShiny ? "#f4c870" : "#b4e0cc");
  ctx.fillStyle = bg;
  ctx.fillRect(0, 0, shareCardWidth, shareCardHeight);

  ctx.fillStyle = "rgba(255, 255, 255, 0.88)";
  roundedRectPath(ctx, 28, 28, 584, 824, 28);
  ctx.fill();

  const text = (s: string, x: number, y: number, color: string, weight: number, px: number) => {
    ctx.fillStyle = color;
    ctx.font = font(weight, px);
    ctx.fillText(s, x, y);
  };

  ctx.textBaseline = "top";
  text(data.nickname, 56, 64, dark, 800, 42);
  const level = typeof data.level === "number" && data.level !== 0 ? ` · Lv. ${data.level}` : "";
  text(`${data.speciesName} · ${data.dexNo}${level}`, 56, 116, muted, 700, 18);
  if (data.isShiny) text("★ SHINY", 484, 64, "#a0791a", 800, 18);

  const sprite = data.spriteUrl ? await env.loadImage(data.spriteUrl) : null;
  if (sprite) {
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(sprite, 200, 160, 240, 240);
    ctx.imageSmoothingEnabled = true;
  }

  ctx.textBaseline = "middle";
  let x = 56;
  for (const type of data.types ?? []) {
    const label = type.toUpperCase();
    ctx.font = font(800, 16);
    const width = ctx.measureText(label).width + 28;
    ctx.fillStyle = typeColor(type);
    roundedRectPath(ctx, x, 430, width, 32, 16);
    ctx.fill();
    text(label, x + 14, 446, "#ffffff", 800, 16);
    x += width + 10;
  }

  ctx.textBaseline = "top";
  const trainer = data.otName + (typeof data.trainerId === "number" ? ` (${String(data.trainerId).padStart(5, "0")})` : "");
  const rows: [string, string][] = [["Nature", data.nature], ["Ability", data.ability], ["Held item", data.heldItem], ["Original Trainer", trainer]];
  rows.forEach(([label, value], i) => {
    const y = 490 + i * 54;
    text(label.toUpperCase(), 56, y, muted, 700, 13);
    text(value || "—", 56, y + 18, dark, 700, 20);
  });

  text("MOVES", 56, 706, muted, 700, 13);
  data.moves.slice(0, 4).forEach((m, i) => {
    const y = 726 + i * 28;
    text(m.name, 56, y, dark, 700, 18);
    text(m.pp, 530, y + 2, muted, 600, 14);
  });

  text("Lumivarrent · Gen 3 Vault", 56, footerTop(data.moves.length), muted, 700, 12);

  return new Promise((resolve) => {
    try {
      canvas.toBlob((blob) => resolve(blob), "image/png");
    } catch {
      resolve(null);
    }
  });
}

// Nothing when the card could not be rendered; else how handing it over went.
export async function downloadShareCard(data: ShareCardData, env?: ShareCardEnv): Promise<SavedDownload | null> {
  const png = await renderShareCard(data, env);
  if (!png) return null;
  return saveDownload(shareCardFileName(data.nickname), png);
}

export function shareCardToast(saved: SavedDownload | null): Toast {
  if (!saved) return { kind: "duplicate", message: "Could not render card." };
  if (!saved.ok) return { kind: "duplicate", message: saveFailedText(saved.error) };
  return { kind: "info", message: saved.shownAs ? `Share card downloaded to ${saved.shownAs}.` : "Share card downloaded." };
}
