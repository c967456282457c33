// The picks of Team Builder and Compare: in memory for the life of the window, never stored.
import { useCallback, useMemo, useState } from "preact/hooks";
import type { VaultEntry } from "../vault";
import {
  compareVerdict,
  counterPicks,
  opponentLimit,
  opponentMatches,
  opponentTypes,
  resolveEntries,
  teamCoverage,
  teamSize,
  type Side,
} from "./matchups";

const emptyTeam: readonly (string | undefined)[] = Array(teamSize).fill(undefined);

// Appends unless the list is full; the same species may stand twice.
export function withOpponent(list: readonly number[], dex: number): readonly number[] {
  return list.length >= opponentLimit ? list : [...list, dex];
}

export function withSlot<T>(list: readonly T[], index: number, value: T): readonly T[] {
  const next = list.slice();
  next[index] = value;
  return next;
}

export function useTeamTools(entries: readonly VaultEntry[]) {
  const [teamSlots, setTeamSlots] = useState(emptyTeam);
  const [teamPickerSlot, setTeamPickerSlot] = useState<number | undefined>(undefined);
  const [opponents, setOpponents] = useState<readonly number[]>([]);
  const [opponentPickerOpen, setOpponentPickerOpen] = useState(false);
  const [opponentQuery, setOpponentQuery] = useState("");
  const [comparePicks, setComparePicks] = useState<readonly (string | undefined)[]>([undefined, undefined]);
  const [comparePickerSide, setComparePickerSide] = useState<Side | undefined>(undefined);

  const teamEntries = useMemo(() => resolveEntries(teamSlots, entries), [teamSlots, entries]);
  const comparedEntries = useMemo(() => resolveEntries(comparePicks, entries), [comparePicks, entries]);
  const coverage = useMemo(() => teamCoverage(teamEntries), [teamEntries]);
  const opponentRows = useMemo(() => opponentTypes(opponents), [opponents]);
  const picks = useMemo(() => counterPicks(entries, opponentRows), [entries, opponentRows]);
  const matches = useMemo(() => opponentMatches(opponentQuery), [opponentQuery]);
  const verdict = useMemo(() => compareVerdict(comparedEntries[0], comparedEntries[1]), [comparedEntries]);

  const setTeamSlot = useCallback((slot: number, id: string | undefined) => setTeamSlots((s) => withSlot(s, slot, id)), []);
  const setComparePick = useCallback((side: Side, id: string | undefined) => setComparePicks((s) => withSlot(s, side, id)), []);
  const addOpponent = useCallback((dex: number) => {
    setOpponents((list) => withOpponent(list, dex));
    setOpponentPickerOpen(false);
    setOpponentQuery("");
  }, []);
  const removeOpponent = useCallback((index: number) => setOpponents((list) => list.filter((_, i) => i !== index)), []);
  const closeOpponentPicker = useCallback(() => {
    setOpponentPickerOpen(false);
    setOpponentQuery("");
  }, []);

  return {
    teamEntries, teamPickerSlot, setTeamPickerSlot, setTeamSlot, coverage,
    opponents, opponentRows, picks, addOpponent, removeOpponent, clearOpponents: () => setOpponents([]),
    opponentPickerOpen, setOpponentPickerOpen, opponentQuery, setOpponentQuery, matches, closeOpponentPicker,
    comparedEntries, comparePickerSide, setComparePickerSide, setComparePick, verdict,
    pickerOpen: teamPickerSlot !== undefined || opponentPickerOpen || comparePickerSide !== undefined,
    teamCount: teamEntries.filter(Boolean).length,
    compareCount: comparedEntries.filter(Boolean).length,
  };
}

export type TeamTools = ReturnType<typeof useTeamTools>;
