// The App's side of the Mystery Gift: the one-minute clock, the gift status, the dialog and
// its roll, and the claim.
import { useCallback, useEffect, useMemo, useState } from "preact/hooks";
import type { Preferences, VaultEntry } from "../vault";
import type { ShowToast } from "../common/types";
import { ownedDexNumbers } from "../team/matchups";
import { buildGiftRecord, cryptoRandom, giftAvailability, rollMysteryGift, type GiftRoll, type RandomSource } from "./gift";
import { addGiftToVault } from "./giftsBox";

export const clockTickMs = 60_000;

export interface MysteryGiftDeps {
  preferences: Preferences;
  updatePreferences: (patch: Partial<Preferences>) => void;
  entries: readonly VaultEntry[];
  reloadVault: () => unknown;
  showToast: ShowToast;
  forgetUndoHistory: () => void;
  random?: RandomSource;
}

export function useMysteryGift(d: MysteryGiftDeps) {
  const [clockNow, setClockNow] = useState(() => Date.now());
  const [giftOpen, setGiftOpen] = useState(false);
  const [giftRoll, setGiftRoll] = useState<GiftRoll | undefined>(undefined);
  const lastGiftAt = typeof d.preferences.lastGiftAt === "number" ? d.preferences.lastGiftAt : 0;
  const giftStatus = useMemo(() => giftAvailability(lastGiftAt, clockNow), [lastGiftAt, clockNow]);

  // 11: the clock of the countdown, from the first render to the end.
  useEffect(() => {
    const t = setInterval(() => setClockNow(Date.now()), clockTickMs);
    return () => clearInterval(t);
  }, []);

  const random = d.random ?? cryptoRandom;
  const openMysteryGift = useCallback(() => {
    setGiftRoll(giftStatus.available ? rollMysteryGift(ownedDexNumbers(d.entries), random) : undefined);
    setGiftOpen(true);
  }, [giftStatus.available, d.entries, random]);

  const closeMysteryGift = useCallback(() => {
    setGiftOpen(false);
    setGiftRoll(undefined);
  }, []);

  const claimMysteryGift = () => {
    if (!giftRoll) return;
    const { mon, source } = buildGiftRecord(giftRoll, random);
    const added = addGiftToVault(mon, source);
    d.reloadVault();
    // A write that failed uses nothing up and leaves nothing behind (no new box either): the
    // store's own failure toast stays and the dialog keeps the roll.
    if (added.status === "failed") return;
    // An older snapshot written back would take the gift away again.
    d.forgetUndoHistory();
    const now = Date.now();
    d.updatePreferences({ lastGiftAt: now });
    setClockNow(now);
    setGiftOpen(false);
    setGiftRoll(undefined);
    d.showToast({ kind: "added", message: `${giftRoll.isShiny ? "★ Shiny " : ""}${giftRoll.speciesName} added to your Gifts box!` });
  };

  return { clockNow, giftStatus, giftOpen, giftRoll, openMysteryGift, closeMysteryGift, claimMysteryGift };
}

export type MysteryGift = ReturnType<typeof useMysteryGift>;
