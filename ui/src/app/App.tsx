// The whole interface: all state lives here, every list on screen is derived from it, and every
// response to a change is one of the effects below (declared in the order they must run).
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { readSaveFile } from "../core/saves";
import type { SaveSummary } from "../core/records";
import { callHost, hasHostBridge, hostEventPrefix, listenHost } from "../host";
import {
  addToVault,
  applyTheme,
  loadPreferences,
  loadThemePreference,
  loadVault,
  markTransferred,
  resolveTheme,
  saveThemePreference,
  savePreferences,
  saveVault,
  setVaultErrorReporter,
  snapshotVault,
  type Preferences,
  type ThemePreference,
  type VaultBox,
  type VaultDocument,
  type VaultSource,
} from "../vault";
import { boxName, firstFilledSlotId, firstOccupiedBoxIndex, padParty, relativeTime, type CollectionMode, type SlotCard } from "./cards";
import { importFromPath, pickPath } from "./importFlow";
import {
  buildLiveSlots,
  buildVaultSlots,
  collectionStats,
  entryList,
  filterSlots,
  filtersActive as anyFilterActive,
  hasParty as saveHasParty,
  hasSaveBoxes as saveHasBoxes,
  selectionKey,
  shownSaveSlots as computeShownSlots,
  sortSlots,
  type SelectionKey,
  type SlotSortKey,
} from "./slots";
import type { AppView, HoverPreview, Toast } from "./types";
import { DropOverlay, HoverCard, Sidebar, ToastView, TopBar } from "./Shell";
import { PlaceholderBody, VaultBlocks, Workbench } from "./Workbench";

const toastMs = 2400;
const undoLimit = 10;

interface UndoSnapshot { data: VaultDocument; label: string }

// Whatever the store hands over, the interface works on lists of objects.
function boxesOf(doc: VaultDocument | null | undefined): VaultBox[] {
  const b = (doc as { boxes?: unknown } | null | undefined)?.boxes;
  return Array.isArray(b) ? (b.filter((x) => typeof x === "object" && x !== null) as VaultBox[]) : [];
}

// Where a creature copied from the loaded save came from.
function vaultSourceFor(save: SaveSummary, card: SlotCard, saveBoxIndex: number): VaultSource {
  const party = card.collectionMode === "party";
  return {
    fileName: save.fileName,
    gameName: save.gameName,
    trainerName: save.trainerName,
    trainerId: save.trainerId,
    slotType: party ? "party" : "box",
    boxIndex: party ? null : saveBoxIndex,
    slotId: card.id,
  } as VaultSource;
}

function isTyping(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== "string") return false;
  return el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.tagName === "SELECT" || el.isContentEditable === true;
}

export function App() {
  // ---- first render reads: theme, preferences, vault (in this order) ----
  const [themePreference, setThemePreference] = useState<ThemePreference>(() => loadThemePreference());
  const [resolvedTheme, setResolvedTheme] = useState<"light" | "dark">(() => resolveTheme(themePreference));
  const [preferences, setPreferences] = useState<Preferences>(() => loadPreferences());
  const [vaultDocument, setVaultDocument] = useState<VaultDocument>(() => loadVault());
  const [currentVaultBoxId, setCurrentVaultBoxId] = useState<string>(() => boxesOf(vaultDocument)[0]?.id ?? "");

  const [loadedSave, setLoadedSave] = useState<SaveSummary | undefined>(undefined);
  const [collectionMode, setCollectionMode] = useState<CollectionMode>("boxes");
  const [saveBoxIndex, setSaveBoxIndex] = useState(0);
  const [selectedSlotId, setSelectedSlotId] = useState(1);
  const [importBusy, setImportBusy] = useState(false);
  const [importError, setImportError] = useState<string | undefined>(undefined);
  const [dropActive, setDropActive] = useState(false);
  const [searchText, setSearchText] = useState("");
  const [shinyOnly, setShinyOnly] = useState(false);
  const [typeFilter, setTypeFilter] = useState<ReadonlySet<string>>(() => new Set());
  const [selectMode, setSelectMode] = useState(false);
  const [selectedKeys, setSelectedKeys] = useState<ReadonlySet<SelectionKey>>(() => new Set());
  const [sortKey, setSortKey] = useState<SlotSortKey>("slot");
  const [moveMenuOpen, setMoveMenuOpen] = useState(false);
  const [hoverCard, setHoverCard] = useState<HoverPreview | undefined>(undefined);
  const [currentView, setCurrentView] = useState<AppView>("save");
  const [toast, setToast] = useState<Toast | undefined>(undefined);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [, setAuthOpen] = useState(false);

  const searchInput = useRef<HTMLInputElement>(null);
  const undoStack = useRef<UndoSnapshot[]>([]);
  const importSeq = useRef(0);
  const importsRunning = useRef(0);

  // ---- derived values ----
  const boxes = useMemo(() => boxesOf(vaultDocument), [vaultDocument]);
  const entries = useMemo(() => entryList((vaultDocument as { entries?: unknown })?.entries), [vaultDocument]);
  const currentVaultBox = boxes.find((b) => b.id === currentVaultBoxId) ?? boxes[0];
  const currentBoxEntries = useMemo(
    () => (currentVaultBox ? entries.filter((e) => e.boxId === currentVaultBox.id) : []),
    [entries, currentVaultBox],
  );
  const hasSaveBoxes = saveHasBoxes(loadedSave);
  const hasParty = saveHasParty(loadedSave);
  const saveBoxes = hasSaveBoxes ? loadedSave!.storage!.boxes : [];
  const shownSaveBox = hasSaveBoxes ? saveBoxes[saveBoxIndex] ?? saveBoxes[0] : undefined;
  const shownSlots = useMemo(
    () => computeShownSlots(loadedSave, collectionMode, shownSaveBox),
    [loadedSave, collectionMode, shownSaveBox],
  );
  const liveSlots = useMemo(
    () => buildLiveSlots(shownSlots, collectionMode, loadedSave, entries),
    [shownSlots, collectionMode, loadedSave, entries],
  );
  const vaultSlots = useMemo(() => buildVaultSlots(currentBoxEntries), [currentBoxEntries]);
  const activeSlots = currentView === "vault" ? vaultSlots : liveSlots;
  const searchQuery = searchText.trim().toLowerCase();
  const filter = useMemo(() => ({ searchQuery, shinyOnly, typeFilter }), [searchQuery, shinyOnly, typeFilter]);
  const filtersActive = anyFilterActive(filter);
  const sortedSlots = useMemo(() => sortSlots(activeSlots, sortKey), [activeSlots, sortKey]);
  const visibleSlots = useMemo(() => filterSlots(sortedSlots, filter), [sortedSlots, filter]);
  const selectedSlot = activeSlots.find((c) => c.id === selectedSlotId) ?? activeSlots[0];
  const filledSlotCount = activeSlots.filter((c) => c.name).length;
  const canCycleSaveBox = currentView !== "vault" && collectionMode === "boxes" && hasSaveBoxes;
  const stats = useMemo(() => collectionStats(entries), [entries]);

  // ---- state handlers ----
  const selectSlot = useCallback((id: number) => setSelectedSlotId(id), []);

  const toggleSlotSelection = useCallback((card: SlotCard) => {
    const key = selectionKey(card, saveBoxIndex);
    if (!key) return;
    setSelectedKeys((prev) => {
      const next = new Set(prev);
      if (next.has(key)) next.delete(key); else next.add(key);
      return next;
    });
  }, [saveBoxIndex]);

  const exitSelectMode = useCallback(() => {
    setSelectMode(false);
    setSelectedKeys(new Set());
  }, []);

  const toggleTypeFilter = useCallback((type: string) => {
    const t = type.toLowerCase();
    setTypeFilter((prev) => {
      const next = new Set(prev);
      if (next.has(t)) next.delete(t); else next.add(t);
      return next;
    });
  }, []);

  const updatePreferences = useCallback((patch: Partial<Preferences>) => {
    setPreferences((prev) => {
      const next = { ...prev, ...patch };
      savePreferences(next);
      return next;
    });
  }, []);

  const reloadVault = useCallback((): VaultDocument => {
    const doc = loadVault();
    setVaultDocument(doc);
    const ids = boxesOf(doc).map((b) => b.id);
    setCurrentVaultBoxId((cur) => (ids.includes(cur) ? cur : ids[0] ?? ""));
    return doc;
  }, []);

  const pushUndo = useCallback((label: string) => {
    const stack = undoStack.current;
    stack.push({ data: snapshotVault(), label });
    while (stack.length > undoLimit) stack.shift();
  }, []);

  const undoLastChange = useCallback(() => {
    const snap = undoStack.current.pop();
    if (!snap) {
      setToast({ kind: "info", message: "Nothing to undo." });
      return;
    }
    const ok = saveVault(snap.data) as unknown;
    reloadVault();
    if (ok === false) return; // the store's failure toast stays
    setToast({ kind: "info", message: `Undid: ${snap.label}` });
  }, [reloadVault]);

  const addSlotToVault = useCallback((card: SlotCard, send: boolean) => {
    if (!loadedSave || !card.monRef) return;
    const name = card.name || "Pokémon";
    pushUndo(`${send ? "Send" : "Add"} ${name}`);
    const targetBox = currentView === "vault" ? currentVaultBoxId : boxesOf(vaultDocument)[0]?.id;
    const result = addToVault(card.monRef, vaultSourceFor(loadedSave, card, saveBoxIndex), targetBox) as
      | { status: "added"; entry: { id: string; boxId: string } }
      | { status: "duplicate"; existing: { id: string; addedAt: number } }
      | { status: "failed" };
    if (result.status === "added") {
      const marked = send ? (markTransferred(result.entry.id, true) as unknown) : true;
      const doc = reloadVault();
      if (marked === false) return;
      const target = boxName(boxesOf(doc).find((b) => b.id === result.entry.boxId)) ?? "vault";
      setToast({
        kind: "added",
        message: send
          ? `${name} sent to ${target}. (Re-import to see it filtered from your save.)`
          : `${name} added to ${target}.`,
      });
    } else if (result.status === "duplicate") {
      if (send) {
        const marked = markTransferred(result.existing.id, true) as unknown;
        reloadVault();
        if (marked === false) return;
        setToast({ kind: "added", message: `${name} marked as transferred. Re-import to filter it from your save.` });
      } else {
        setToast({ kind: "duplicate", message: `${name} already in vault (added ${relativeTime(result.existing.addedAt)}).` });
      }
    }
    // "failed": the store has already shown why; no success toast may replace it.
  }, [loadedSave, currentView, currentVaultBoxId, vaultDocument, saveBoxIndex, pushUndo, reloadVault]);

  const bulkAddToVault = useCallback(() => {
    if (!loadedSave) return;
    const ticked = visibleSlots.filter((c) => {
      const k = selectionKey(c, saveBoxIndex);
      return c.monRef && k !== undefined && selectedKeys.has(k);
    });
    if (ticked.length === 0) return;
    pushUndo(`Add ${ticked.length} Pokémon`);
    const targetBox = currentView === "vault" ? currentVaultBoxId : boxesOf(vaultDocument)[0]?.id;
    let added = 0;
    let dupes = 0;
    let failed = 0;
    for (const card of ticked) {
      const r = addToVault(card.monRef!, vaultSourceFor(loadedSave, card, saveBoxIndex), targetBox) as { status: string };
      if (r.status === "added") added++;
      else if (r.status === "duplicate") dupes++;
      else failed++;
    }
    reloadVault();
    exitSelectMode();
    if (failed > 0) return; // the store's failure toast stays
    setToast({
      kind: added > 0 ? "added" : "duplicate",
      message: dupes > 0 ? `Added ${added} · ${dupes} already in vault.` : `Added ${added} Pokémon to vault.`,
    });
  }, [loadedSave, visibleSlots, saveBoxIndex, selectedKeys, pushUndo, currentView, currentVaultBoxId, vaultDocument, reloadVault, exitSelectMode]);

  const cycleVaultBox = useCallback((step: number) => {
    if (boxes.length === 0) return;
    const i = boxes.findIndex((b) => b.id === currentVaultBoxId);
    setCurrentVaultBoxId(boxes[(i + step + boxes.length) % boxes.length].id);
  }, [boxes, currentVaultBoxId]);

  const cycleSaveBox = useCallback((step: number) => {
    if (!hasSaveBoxes || collectionMode !== "boxes") return;
    const n = saveBoxes.length;
    const next = (saveBoxIndex + step + n) % n;
    setSaveBoxIndex(next);
    selectSlot(firstFilledSlotId(saveBoxes[next].pokemon));
  }, [hasSaveBoxes, collectionMode, saveBoxes, saveBoxIndex, selectSlot]);

  const cycleThemePreference = useCallback(() => {
    setThemePreference((p) => (p === "light" ? "dark" : p === "dark" ? "system" : "light"));
  }, []);

  // ---- import ----
  const importSaveFromPath = useCallback(async (path: string) => {
    const seq = ++importSeq.current;
    importsRunning.current++;
    setImportError(undefined);
    setImportBusy(true);
    try {
      const outcome = await importFromPath(path, { call: callHost, readSave: readSaveFile });
      // Of overlapping imports (a drop during a dialog import) the one started last wins.
      if (seq !== importSeq.current) return;
      if (outcome.ok) setLoadedSave(outcome.save);
      else setImportError(outcome.error);
    } finally {
      if (--importsRunning.current === 0) setImportBusy(false);
    }
  }, []);

  const pickSaveFile = useCallback(async () => {
    setImportError(undefined);
    const picked = await pickPath(callHost);
    if (picked.error) setImportError(picked.error);
    else if (picked.path !== undefined) await importSaveFromPath(picked.path);
  }, [importSaveFromPath]);

  // ---- effects, in order ----
  // 1: a new save picks its box and slot; ticks of the previous save no longer mean anything.
  useEffect(() => {
    setSelectedKeys((prev) => {
      const kept = [...prev].filter((k) => !k.startsWith("live:"));
      return kept.length === prev.size ? prev : new Set(kept);
    });
    if (!loadedSave) {
      setCollectionMode("boxes");
      setSaveBoxIndex(0);
      selectSlot(1);
    } else if (saveHasBoxes(loadedSave)) {
      const bx = loadedSave.storage!.boxes;
      const i = firstOccupiedBoxIndex(bx);
      setSaveBoxIndex(i);
      setCollectionMode("boxes");
      selectSlot(firstFilledSlotId(bx[i].pokemon));
    } else if (saveHasParty(loadedSave)) {
      setCollectionMode("party");
      selectSlot(firstFilledSlotId(padParty(loadedSave.party)));
    } else {
      setCollectionMode("boxes");
      setSaveBoxIndex(0);
      selectSlot(1);
    }
  }, [loadedSave, selectSlot]);

  // 2: switching the shown part of the save selects its first creature.
  useEffect(() => {
    if (!loadedSave || currentView !== "save") return;
    if (collectionMode === "party") {
      selectSlot(hasParty ? firstFilledSlotId(padParty(loadedSave.party)) : 1);
    } else if (shownSaveBox) {
      selectSlot(firstFilledSlotId(shownSaveBox.pokemon));
    }
  }, [collectionMode, shownSaveBox, hasParty, loadedSave?.party, loadedSave, currentView, selectSlot]);

  // 3: in the vault view every re-read selects the newest entry.
  useEffect(() => {
    if (currentView !== "vault") return;
    selectSlot(vaultSlots[0]?.id ?? 1);
    setMoveMenuOpen(false);
  }, [currentView, vaultSlots, selectSlot]);

  // 4
  useEffect(() => setMoveMenuOpen(false), [selectedSlotId]);

  // 5: each toast stays for its own full time.
  useEffect(() => {
    if (!toast) return;
    const t = setTimeout(() => setToast(undefined), toastMs);
    return () => clearTimeout(t);
  }, [toast]);

  // 6
  useEffect(() => {
    setResolvedTheme(applyTheme(themePreference));
    saveThemePreference(themePreference);
  }, [themePreference]);

  // 7
  useEffect(() => {
    if (themePreference !== "system" || typeof matchMedia !== "function") return;
    const mq = matchMedia("(prefers-color-scheme: dark)");
    const onChange = () => setResolvedTheme(applyTheme("system"));
    mq.addEventListener("change", onChange);
    return () => mq.removeEventListener("change", onChange);
  }, [themePreference]);

  // 8
  useEffect(() => {
    setVaultErrorReporter((message: string) => setToast({ kind: "info", message }));
    return () => setVaultErrorReporter(null);
  }, []);

  // 12: window file drops, inside the desktop host only.
  const importRef = useRef(importSaveFromPath);
  importRef.current = importSaveFromPath;
  useEffect(() => {
    if (!hasHostBridge()) return;
    let alive = true;
    const stops: (() => void)[] = [];
    const prefix = hostEventPrefix();
    const on = (name: string, fn: (payload: unknown) => void) =>
      listenHost(prefix + name, (e) => fn(e?.payload)).then((stop) => {
        if (alive) stops.push(stop); else stop();
      });
    Promise.all([
      on("drag-enter", () => setDropActive(true)),
      on("drag-over", () => setDropActive(true)),
      on("drag-leave", () => setDropActive(false)),
      on("drag-drop", (payload) => {
        setDropActive(false);
        const paths = (payload as { paths?: unknown } | null)?.paths;
        const first = Array.isArray(paths) ? paths[0] : undefined;
        if (typeof first === "string") void importRef.current(first);
      }),
    ]).catch((err) => console.error("Failed to register drag-drop:", err));
    return () => {
      alive = false;
      for (const stop of stops) stop();
    };
  }, []);

  // 15: keyboard shortcuts.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const typing = isTyping(e.target);
      if ((e.ctrlKey || e.metaKey) && !e.shiftKey && (e.key === "z" || e.key === "Z")) {
        e.preventDefault();
        undoLastChange();
        return;
      }
      if (e.key === "Escape") {
        if (settingsOpen) setSettingsOpen(false);
        else if (moveMenuOpen) setMoveMenuOpen(false);
        else if (selectMode) exitSelectMode();
        else if (filtersActive) {
          setSearchText("");
          setShinyOnly(false);
          setTypeFilter(new Set());
        } else return;
        e.preventDefault();
        return;
      }
      if (typing) return;
      if (e.key === "/") {
        searchInput.current?.focus();
        e.preventDefault();
        return;
      }
      if (e.key === "[" || e.key === "]") {
        const step = e.key === "[" ? -1 : 1;
        if (currentView === "vault" && boxes.length > 1) cycleVaultBox(step);
        else if (currentView === "save" && canCycleSaveBox) cycleSaveBox(step);
        e.preventDefault();
        return;
      }
      if ((e.key === "ArrowLeft" || e.key === "ArrowRight") && (currentView === "save" || currentView === "vault")) {
        const named = visibleSlots.filter((c) => c.name);
        if (named.length === 0) return;
        const step = e.key === "ArrowLeft" ? -1 : 1;
        const i = named.findIndex((c) => c.id === selectedSlot?.id);
        selectSlot(named[(i + step + named.length) % named.length].id);
        e.preventDefault();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [undoLastChange, settingsOpen, moveMenuOpen, selectMode, exitSelectMode, filtersActive, currentView, boxes,
    cycleVaultBox, canCycleSaveBox, cycleSaveBox, visibleSlots, selectedSlot, selectSlot]);

  const clearFilters = useCallback(() => {
    setSearchText("");
    setShinyOnly(false);
    setSortKey("slot");
    setTypeFilter(new Set());
  }, []);

  const showWorkbench = currentView === "save" || currentView === "vault";

  return (
    <div class="lm-shell">
      {dropActive && <DropOverlay />}
      <Sidebar
        currentView={currentView}
        setView={setCurrentView}
        loadedSave={loadedSave}
        importBusy={importBusy}
        importError={importError}
        pickSaveFile={pickSaveFile}
        vaultCount={entries.length}
        uniqueSpecies={stats.uniqueSpecies}
        themePreference={themePreference}
        resolvedTheme={resolvedTheme}
        cycleThemePreference={cycleThemePreference}
        openSettings={() => setSettingsOpen(true)}
        openAuth={() => setAuthOpen(true)}
      />
      <main class="lm-main">
        <TopBar
          currentView={currentView}
          collectionMode={collectionMode}
          loadedSave={loadedSave}
          saveBoxIndex={saveBoxIndex}
          saveBoxCount={saveBoxes.length}
          shownSaveBox={shownSaveBox}
          canCycleSaveBox={canCycleSaveBox}
          cycleSaveBox={cycleSaveBox}
          vaultBoxes={boxes}
          currentVaultBox={currentVaultBox}
          currentBoxEntryCount={currentBoxEntries.length}
          cycleVaultBox={cycleVaultBox}
          uniqueSpecies={stats.uniqueSpecies}
          importBusy={importBusy}
          pickSaveFile={pickSaveFile}
          showOnboarding={!preferences.onboardingSeen && !loadedSave && currentView !== "vault" && currentView !== "pokedex"}
          dismissOnboarding={() => updatePreferences({ onboardingSeen: true })}
        />
        {showWorkbench ? (
          <>
            {currentView === "vault" && (
              <VaultBlocks
                stats={stats}
                boxes={boxes}
                entries={entries}
                currentVaultBoxId={currentVaultBox?.id}
                setCurrentVaultBoxId={setCurrentVaultBoxId}
                openPokedex={() => setCurrentView("pokedex")}
              />
            )}
            <Workbench
              currentView={currentView}
              loadedSave={loadedSave}
              collectionMode={collectionMode}
              setCollectionMode={setCollectionMode}
              shownSaveBox={shownSaveBox}
              hasSaveBoxes={hasSaveBoxes}
              hasParty={hasParty}
              saveBoxIndex={saveBoxIndex}
              activeSlots={activeSlots}
              visibleSlots={visibleSlots}
              selectedSlot={selectedSlot}
              selectedSlotId={selectedSlotId}
              filledSlotCount={filledSlotCount}
              filtersActive={filtersActive}
              searchText={searchText}
              setSearchText={setSearchText}
              searchInput={searchInput}
              shinyOnly={shinyOnly}
              setShinyOnly={setShinyOnly}
              typeFilter={typeFilter}
              toggleTypeFilter={toggleTypeFilter}
              sortKey={sortKey}
              setSortKey={setSortKey}
              clearFilters={clearFilters}
              selectMode={selectMode}
              setSelectMode={setSelectMode}
              exitSelectMode={exitSelectMode}
              selectedKeys={selectedKeys}
              setSelectedKeys={setSelectedKeys}
              toggleSlotSelection={toggleSlotSelection}
              selectSlot={selectSlot}
              hoverPreview={preferences.hoverPreview !== false}
              setHoverCard={setHoverCard}
              vaultEntryCount={entries.length}
              currentVaultBox={currentVaultBox}
              currentBoxEntryCount={currentBoxEntries.length}
              addSlotToVault={addSlotToVault}
              bulkAddToVault={bulkAddToVault}
            />
          </>
        ) : (
          <PlaceholderBody view={currentView} />
        )}
        {toast && <ToastView toast={toast} />}
      </main>
      {hoverCard && preferences.hoverPreview !== false && <HoverCard preview={hoverCard} />}
    </div>
  );
}

App.displayName = "App";
