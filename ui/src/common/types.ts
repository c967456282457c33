// View-level records that the shell and every feature share.
import type { SlotCard } from "../cards/cards";

export type ToastKind = "added" | "duplicate" | "removed" | "info";
export interface Toast { kind: ToastKind; message: string }
export type AppView = "save" | "vault" | "pokedex" | "team" | "compare";
export interface HoverPreview { slot: SlotCard; x: number; y: number }
export type ShowToast = (t: Toast) => void;
