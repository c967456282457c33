// The Pokédex view's state, held by the App: variant, generation, layout, Living Dex page,
// selected species, the planner flag and whether the encounter data is in. Call it where its two
// effects belong in the App's effect order (load the encounter data, then keep the page in range).
import { useCallback, useEffect, useMemo, useState } from "preact/hooks";
import { encounterLoadFailed, getEncounters, loadEncounterData } from "../encounters";
import type { AppView } from "../common/types";
import type { VaultEntry } from "../vault";
import {
  buildDexMap,
  completionPlan as planFor,
  cycledPage,
  dexCompletion,
  dexPageList,
  livingDexPageCount,
  type CompletionPlan,
  type DexLayout,
  type DexMap,
  type DexVariant,
  type DexCount,
} from "./dex";

export function reconciledPage(page: number, pages: number): number {
  return page >= pages ? 0 : page;
}

export interface DexState {
  dexMap: DexMap;
  dexCounts: DexCount;
  dexVariant: DexVariant;
  setDexVariant: (v: DexVariant) => void;
  dexGeneration: number;
  setDexGeneration: (g: number) => void;
  dexLayout: DexLayout;
  setDexLayout: (l: DexLayout) => void;
  livingDexPage: number;
  // The page count of the living layout, 0 in the compact one (nothing for "[" and "]" to page).
  livingDexPages: number;
  pageList: number[];
  cycleLivingDexPage: (step: number) => void;
  selectedDex: number | undefined;
  setSelectedDex: (n: number | undefined) => void;
  plannerOpen: boolean;
  setPlannerOpen: (open: boolean) => void;
  locationsLoaded: boolean;
  locationsFailed: boolean;
  completionPlan: CompletionPlan | undefined;
}

export function useDex(entries: readonly VaultEntry[], currentView: AppView): DexState {
  const [dexVariant, setDexVariant] = useState<DexVariant>("all");
  const [dexGeneration, setDexGeneration] = useState(0);
  const [dexLayout, setDexLayout] = useState<DexLayout>("compact");
  const [livingDexPage, setLivingDexPage] = useState(0);
  const [selectedDex, setSelectedDex] = useState<number | undefined>(undefined);
  const [plannerOpen, setPlannerOpen] = useState(false);
  const [locationsLoaded, setLocationsLoaded] = useState(false);
  const [locationsFailed, setLocationsFailed] = useState(false);

  const dexMap = useMemo(() => buildDexMap(entries), [entries]);
  const dexCounts = useMemo(() => dexCompletion(dexVariant, dexMap, dexGeneration), [dexVariant, dexMap, dexGeneration]);
  const pageList = useMemo(() => dexPageList(dexGeneration), [dexGeneration]);
  const pages = livingDexPageCount(pageList);
  // Only the planner shows it, and it opens from the Pokédex: a vault change in another view
  // does not plan again.
  const planned = plannerOpen || currentView === "pokedex";
  const completionPlan = useMemo(
    () => (locationsLoaded && planned ? planFor(dexMap, getEncounters) : undefined),
    [dexMap, locationsLoaded, planned],
  );

  const cycleLivingDexPage = useCallback((step: number) => {
    setLivingDexPage((p) => cycledPage(reconciledPage(p, pages), step, pages));
  }, [pages]);

  // 13: the encounter data loads the first time the Pokédex is shown; a failed load is final.
  const pokedexShown = currentView === "pokedex";
  useEffect(() => {
    if (!pokedexShown || locationsLoaded) return;
    let live = true;
    loadEncounterData().then(
      () => { if (live) setLocationsLoaded(true); },
      () => { if (live) setLocationsFailed(encounterLoadFailed()); },
    );
    return () => { live = false; };
  }, [pokedexShown, locationsLoaded]);

  // 14: a generation change that leaves the page past the end starts over.
  useEffect(() => {
    setLivingDexPage((p) => reconciledPage(p, pages));
  }, [pages, livingDexPage]);

  return {
    dexMap, dexCounts, dexVariant, setDexVariant, dexGeneration, setDexGeneration, dexLayout, setDexLayout,
    // Already in range on the render before effect 14 puts the state back.
    livingDexPage: reconciledPage(livingDexPage, pages), livingDexPages: dexLayout === "living" ? pages : 0, pageList, cycleLivingDexPage,
    selectedDex, setSelectedDex, plannerOpen, setPlannerOpen, locationsLoaded, locationsFailed, completionPlan,
  };
}
