// The interface: composes the features and owns only what they share (current view, toast,
// undo stack, the loaded save, the vault document). Every list on screen is derived from state;
// effects are declared in the order they must run.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import {
  applyTheme,
  loadPreferences,
  loadThemePreference,
  loadVault,
  resolveTheme,
  saveThemePreference,
  savePreferences,
  setVaultErrorReporter,
  unreadableVaultCopies,
  type Preferences,
  type ThemePreference,
  type VaultDocument,
} from "../vault";
import { boxesOf, createVaultActions, type VaultActionEffects, type VaultActionState } from "../vault/actions";
import { VaultBlocks } from "../vault/VaultView";
import { firstFilledSlotId, firstOccupiedBoxIndex, padParty, type CollectionMode, type SlotCard } from "../cards/cards";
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
} from "../cards/slots";
import { useSaveImport, useWindowFileDrops } from "../save/useSaveImport";
import { SettingsDialog } from "../settings/SettingsDialog";
import { closeTopDialog, QuestionLayer, useDialogs } from "../common/dialogs";
import { decodeAhead, whenIdle } from "../common/warmup";
import { LaidOutAhead } from "../common/LaidOutAhead";
import type { AppView, Toast } from "./types";
import { DropOverlay, HoverLayer, ReloadedNotice, Sidebar, ToastView, TopBar } from "./Shell";
import { takeReloadedNotice } from "../host/reloaded";
import { createHoverStore } from "./hover";
import { PlaceholderBody, Workbench } from "./Workbench";
import { useUndoStack } from "./undo";
import { useWindowShortcuts, type ShortcutAction } from "./keyboard";
import { useDex } from "../dex/useDex";
import { PokedexView } from "../dex/PokedexView";
import { PlannerDialog } from "../dex/PlannerDialog";
// ---- collection tools: team builder, compare, Mystery Gift, share cards ----
import { useTeamTools } from "../team/useTeamTools";
import { TeamView } from "../team/TeamView";
import { CompareView } from "../team/CompareView";
import { useMysteryGift } from "../gift/useMysteryGift";
import { GiftDialog } from "../gift/GiftDialog";
import { downloadShareCard, shareCardData, shareCardToast } from "../share/shareCard";
// ---- cloud account and sync ----
import { backendClient } from "../cloud/client";
import { fetchProfile, searchProfiles, setUsername, usernamePattern, type Session, type UserProfile } from "../cloud/account";
import { useSocial } from "../social/useSocial";
import { SocialDialog, type SocialAccount } from "../social/SocialDialog";
import { ProposeTradeDialog } from "../social/ProposeTradeDialog";
import { tradesHolding } from "../social/data";
import { setSyncNoticeListener, setVaultRewriteListener, type SyncStatus } from "../cloud/sync";
import { sessionTexts, startSessionHandling } from "../cloud/session";
import { AuthDialog, authTexts } from "../cloud/AuthDialog";
import { useSignOut } from "../cloud/useSignOut";

const toastMs = 2400;

const socialAccount: SocialAccount = { usernamePattern, setUsername, searchProfiles };

export function App() {
  // ---- first render reads: theme, preferences, vault (in this order) ----
  const [themePreference, setThemePreference] = useState<ThemePreference>(() => loadThemePreference());
  const [resolvedTheme, setResolvedTheme] = useState<"light" | "dark">(() => resolveTheme(themePreference));
  const [preferences, setPreferences] = useState<Preferences>(() => loadPreferences());
  const [vaultDocument, setVaultDocument] = useState<VaultDocument>(() => loadVault());
  const [currentVaultBoxId, setCurrentVaultBoxId] = useState<string>(() => boxesOf(vaultDocument)[0]?.id ?? "");

  const save = useSaveImport();
  const { loadedSave } = save;
  const [collectionMode, setCollectionMode] = useState<CollectionMode>("boxes");
  const [saveBoxIndex, setSaveBoxIndex] = useState(0);
  const [selectedSlotId, setSelectedSlotId] = useState(1);
  const [searchText, setSearchText] = useState("");
  const [shinyOnly, setShinyOnly] = useState(false);
  const [typeFilter, setTypeFilter] = useState<ReadonlySet<string>>(() => new Set());
  const [selectMode, setSelectMode] = useState(false);
  const [selectedKeys, setSelectedKeys] = useState<ReadonlySet<SelectionKey>>(() => new Set());
  const [sortKey, setSortKey] = useState<SlotSortKey>("slot");
  const [moveMenuOpen, setMoveMenuOpen] = useState(false);
  const [vaultImportBusy, setVaultImportBusy] = useState(false);
  const [removalChecking, setRemovalChecking] = useState<string | undefined>(undefined);
  const [hover] = useState(() => createHoverStore());
  const [draggingEntryId, setDraggingEntryId] = useState<string | undefined>(undefined);
  const [dragOverBoxId, setDragOverBoxId] = useState<string | undefined>(undefined);
  const [currentView, setCurrentView] = useState<AppView>("save");
  const [toast, setToast] = useState<Toast | undefined>(undefined);
  const [reloaded, setReloaded] = useState(() => takeReloadedNotice());
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [authOpen, setAuthOpen] = useState(false);
  // Account and sync (the session arrives through the session handling effect).
  const [session, setSession] = useState<Session | null>(null);
  const [profile, setProfile] = useState<UserProfile | null>(null);
  const [syncStatus, setSyncStatus] = useState<SyncStatus>("idle");
  const [syncError, setSyncError] = useState<string | null>(null);
  // The target level belongs to the creature it was typed for: a re-read of the vault that
  // selects the same creature again keeps it, another creature starts from its default.
  const [typedTarget, setTypedTarget] = useState<{ key: string; level: number } | undefined>(undefined);
  // Bumped to re-read what only the store knows (the kept copies of an unreadable vault).
  const [storeEpoch, setStoreEpoch] = useState(0);

  const searchInput = useRef<HTMLInputElement>(null);
  const { dialogs, request: question, answer } = useDialogs();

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
  // The vault's first box is decoded while another view shows, so its first opening draws at once.
  const spritesAhead = useRef(false);
  useEffect(() => {
    if (spritesAhead.current || vaultSlots.length === 0) return;
    spritesAhead.current = true;
    void decodeAhead(vaultSlots.flatMap((s) => (s.spriteUrl ? [s.spriteUrl] : [])));
  }, [vaultSlots]);
  const activeSlots = currentView === "vault" ? vaultSlots : liveSlots;
  const searchQuery = searchText.trim().toLowerCase();
  const filter = useMemo(() => ({ searchQuery, shinyOnly, typeFilter }), [searchQuery, shinyOnly, typeFilter]);
  const filtersActive = anyFilterActive(filter);
  const sortedSlots = useMemo(() => sortSlots(activeSlots, sortKey), [activeSlots, sortKey]);
  const visibleSlots = useMemo(() => filterSlots(sortedSlots, filter), [sortedSlots, filter]);
  const selectedSlot = activeSlots.find((c) => c.id === selectedSlotId) ?? activeSlots[0];
  const filledSlotCount = activeSlots.filter((c) => c.name).length;
  // The Vault view is laid out once, hidden, while another view shows and the page is idle: its
  // first opening then finds the fonts, text measures and styles it needs already made.
  const [vaultAhead, setVaultAhead] = useState<"no" | "due" | "done">("no");
  useEffect(() => {
    if (vaultAhead !== "no" || vaultSlots.length === 0) return;
    // Opened for real before the page was idle: nothing is left to make.
    if (currentView === "vault") return setVaultAhead("done");
    return whenIdle(() => setVaultAhead("due"));
  }, [vaultAhead, currentView, vaultSlots]);
  const aheadSearchInput = useRef<HTMLInputElement>(null);
  const aheadVisible = useMemo(
    () => (vaultAhead === "due" ? filterSlots(sortSlots(vaultSlots, sortKey), filter) : []),
    [vaultAhead, vaultSlots, sortKey, filter],
  );
  const selectedKey = selectedSlot ? selectionKey(selectedSlot, saveBoxIndex) : undefined;
  const targetLevel = typedTarget && typedTarget.key === selectedKey ? typedTarget.level : undefined;
  const setTargetLevel = useCallback((level: number) => {
    if (selectedKey) setTypedTarget({ key: selectedKey, level });
  }, [selectedKey]);
  const canCycleSaveBox = currentView !== "vault" && collectionMode === "boxes" && hasSaveBoxes;
  const stats = useMemo(() => collectionStats(entries), [entries]);
  const unreadableCopies = useMemo(() => (settingsOpen ? unreadableVaultCopies() : []), [settingsOpen, storeEpoch, vaultDocument]);

  // ---- state handlers ----
  const selectSlot = useCallback((id: number) => setSelectedSlotId(id), []);
  const showToast = useCallback((t: Toast) => setToast(t), []);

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
    setStoreEpoch((n) => n + 1);
    return doc;
  }, []);

  const undo = useUndoStack(reloadVault, showToast);

  // ---- collection tools (effect 11, the gift's clock, lives in useMysteryGift) ----
  const tools = useTeamTools(entries);
  const gift = useMysteryGift({
    preferences, updatePreferences, entries, reloadVault, showToast, forgetUndoHistory: undo.forgetUndoHistory,
  });
  const shareSlotCard = useCallback(async (card: SlotCard) => {
    const data = shareCardData(card, loadedSave);
    if (!data) return;
    showToast(shareCardToast(await downloadShareCard(data)));
  }, [loadedSave, showToast]);

  // The vault handlers read the state of the latest render when they run.
  const actionState: VaultActionState = {
    loadedSave, currentView, saveBoxIndex, vaultDocument, currentVaultBoxId: currentVaultBox?.id ?? "",
    visibleSlots, selectedKeys, confirmDestructive: preferences.confirmDestructive !== false, draggingEntryId, dragOverBoxId, selectedSlotId,
  };
  const latestState = useRef(actionState);
  latestState.current = actionState;
  const vaultActions = useMemo(() => {
    const fx: VaultActionEffects = {
      pushUndo: undo.pushUndo,
      dropUndo: undo.dropUndo,
      reloadVault,
      setCurrentVaultBoxId,
      showToast,
      ask: dialogs.ask,
      promptText: dialogs.promptText,
      exitSelectMode,
      setMoveMenuOpen,
      // A dragover can come before the render that follows dragstart: the handlers must see it now.
      setDraggingEntryId: (id) => { latestState.current = { ...latestState.current, draggingEntryId: id }; setDraggingEntryId(id); },
      setDragOverBoxId: (id) => { latestState.current = { ...latestState.current, dragOverBoxId: id }; setDragOverBoxId(id); },
      tradesHolding,
      setVaultImportBusy,
      setRemovalChecking: (id, checking) => setRemovalChecking((cur) => (checking ? id : cur === id ? undefined : cur)),
    };
    return createVaultActions(() => latestState.current, fx);
  }, [undo, reloadVault, showToast, dialogs, exitSelectMode]);

  const cycleSaveBox = useCallback((step: number) => {
    if (!hasSaveBoxes || collectionMode !== "boxes") return;
    const n = saveBoxes.length;
    const next = (((saveBoxIndex + step) % n) + n) % n;
    setSaveBoxIndex(next);
    selectSlot(firstFilledSlotId(saveBoxes[next].pokemon));
  }, [hasSaveBoxes, collectionMode, saveBoxes, saveBoxIndex, selectSlot]);

  const cycleThemePreference = useCallback(() => {
    setThemePreference((p) => (p === "light" ? "dark" : p === "dark" ? "system" : "light"));
  }, []);

  const clearFilters = useCallback(() => {
    setSearchText("");
    setShinyOnly(false);
    setSortKey("slot");
    setTypeFilter(new Set());
  }, []);

  const closeSettings = useCallback(() => setSettingsOpen(false), []);
  const openPokedex = useCallback(() => setCurrentView("pokedex"), []);

  const signedIn = session !== null;
  const social = useSocial(session, showToast, reloadVault);
  const tradeEntry = social.tradeFromEntryId ? entries.find((e) => e.id === social.tradeFromEntryId) : undefined;
  const refreshProfile = useCallback(async () => {
    const id = session?.user?.id;
    if (id) setProfile(await fetchProfile(id));
  }, [session]);
  const { signingOut, signOut } = useSignOut(dialogs.ask, showToast);
  const accountState = backendClient
    ? { signedIn, email: session?.user?.email ?? null, username: profile?.username ?? null, syncStatus, syncError, signingOut }
    : undefined;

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

  // A card that leaves the grid or moves in it (a filter, a sort, a box switch, a removal, a move)
  // takes its hover card along: no pointer leaves a card that is gone.
  useEffect(() => hover.set(undefined), [visibleSlots, hover]);
  // The card closed at the drag's start opens again once the drag is over, however it ended.
  useEffect(() => {
    if (draggingEntryId === undefined) hover.hold(false);
  }, [draggingEntryId, hover]);

  // 5: each toast stays for its own full time. A newer toast can be shown before this effect
  // clears the older one's timer (the effect waits for a frame): that timer takes only its own.
  useEffect(() => {
    if (!toast) return;
    const t = setTimeout(() => setToast((shown) => (shown === toast ? undefined : shown)), toastMs);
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

  // 9: session handling: the profile, the merge at sign-in and automatic pushing. After the
  // merge or a pull the vault is re-read, and no older snapshot may take back what they brought.
  useEffect(() => {
    if (!backendClient) return;
    setVaultRewriteListener(() => {
      undo.forgetUndoHistory();
      reloadVault();
    });
    setSyncNoticeListener((message) => setToast({ kind: "info", message }));
    const stop = startSessionHandling({
      setSession,
      setProfile,
      setSyncStatus: (status, message) => {
        setSyncStatus(status);
        setSyncError(message);
      },
      signedOutByService: () => setToast({ kind: "info", message: sessionTexts.endedByService }),
    });
    return () => {
      stop();
      setVaultRewriteListener(null);
      setSyncNoticeListener(null);
    };
  }, [undo, reloadVault]);

  // 10: each view opens at its top, not where the one before was left scrolled (before it paints).
  useLayoutEffect(() => {
    const page = document.scrollingElement ?? document.documentElement;
    page.scrollTop = 0;
  }, [currentView]);

  // 12: window file drops, inside the desktop host only.
  useWindowFileDrops(save.importSaveFromPath, save.setDropActive);

  // 13 and 14: the Pokédex's encounter data load and Living Dex page.
  const dex = useDex(entries, currentView);

  // 15: keyboard shortcuts, one listener for the life of the page.
  const runShortcut = (action: ShortcutAction, step: number): boolean => {
    switch (action) {
      case "undo": undo.undoLastChange(); return true;
      case "closeDialog": return closeTopDialog();
      case "closeMoveMenu": setMoveMenuOpen(false); return true;
      case "exitSelectMode": exitSelectMode(); return true;
      case "clearFilters":
        setSearchText("");
        setShinyOnly(false);
        setTypeFilter(new Set());
        return true;
      case "focusSearch": searchInput.current?.focus(); return true;
      case "cycleVaultBox": vaultActions.cycleVaultBox(step); return true;
      case "cycleSaveBox": cycleSaveBox(step); return true;
      case "cycleLivingDexPage": dex.cycleLivingDexPage(step); return true;
      case "selectStep": {
        const named = visibleSlots.filter((c) => c.name);
        if (named.length === 0) return false;
        const i = named.findIndex((c) => c.id === selectedSlot?.id);
        selectSlot(named[(((i + step) % named.length) + named.length) % named.length].id);
        return true;
      }
    }
  };
  useWindowShortcuts({
    questionOpen: question !== undefined,
    settingsOpen,
    otherDialogOpen: dex.plannerOpen || gift.giftOpen || tools.pickerOpen || authOpen || social.friendsOpen || tradeEntry !== undefined,
    moveMenuOpen,
    selectMode,
    filtersActive,
    currentView,
    vaultBoxCount: boxes.length,
    canCycleSaveBox,
    livingDexPages: currentView === "pokedex" ? dex.livingDexPages : 0,
  }, runShortcut);

  const showWorkbench = currentView === "save" || currentView === "vault";
  // The save and vault views' body, for the view shown or the vault laid out ahead.
  const workbenchBody = (view: "save" | "vault", shownSlots: { active: SlotCard[]; visible: SlotCard[]; selected: SlotCard | undefined; filled: number }) => (
    <>
      {view === "vault" && (
        <VaultBlocks
          stats={stats}
          boxes={boxes}
          entries={entries}
          currentVaultBoxId={currentVaultBox?.id}
          setCurrentVaultBoxId={setCurrentVaultBoxId}
          dragOverBoxId={dragOverBoxId}
          openPokedex={openPokedex}
          actions={vaultActions}
          undoLastChange={undo.undoLastChange}
          importBusy={vaultImportBusy}
        />
      )}
      <Workbench
        shown={{
          currentView: view, loadedSave, collectionMode, setCollectionMode, shownSaveBox, hasSaveBoxes, hasParty, saveBoxIndex,
          importError: save.importError,
        }}
        slots={{ activeSlots: shownSlots.active, visibleSlots: shownSlots.visible, selectedSlotId, filledSlotCount: shownSlots.filled, selectSlot }}
        filters={{
          searchText, setSearchText, searchInput: view === currentView ? searchInput : aheadSearchInput, shinyOnly, setShinyOnly, typeFilter, toggleTypeFilter, sortKey, setSortKey,
          filtersActive, clearFilters,
        }}
        selection={{ selectMode, setSelectMode, exitSelectMode, selectedKeys, setSelectedKeys, toggleSlotSelection }}
        hover={{ enabled: preferences.hoverPreview !== false, set: hover.set, hold: hover.hold }}
        vault={{
          entryCount: entries.length, boxes, currentBox: currentVaultBox, currentBoxEntryCount: currentBoxEntries.length,
          actions: vaultActions, draggingEntryId, moveMenuOpen, setMoveMenuOpen, removalChecking,
          offerTrade: signedIn && social.friends.length > 0 ? social.offerEntry : undefined,
        }}
        selectedSlot={shownSlots.selected}
        training={{ targetLevel, setTargetLevel, locationsLoaded: dex.locationsLoaded, locationsFailed: dex.locationsFailed }}
        shareSlotCard={shareSlotCard}
      />
    </>
  );

  return (
    <div class="lm-shell">
      {save.dropActive && <DropOverlay />}
      <Sidebar
        currentView={currentView}
        setView={setCurrentView}
        loadedSave={loadedSave}
        importBusy={save.importBusy}
        importError={save.importError}
        pickSaveFile={save.pickSaveFile}
        vaultCount={entries.length}
        uniqueSpecies={dex.dexMap.size}
        themePreference={themePreference}
        resolvedTheme={resolvedTheme}
        cycleThemePreference={cycleThemePreference}
        openSettings={() => setSettingsOpen(true)}
        openAuth={() => setAuthOpen(true)}
        account={accountState}
        teamCount={tools.teamCount}
        giftStatus={gift.giftStatus}
        openMysteryGift={gift.openMysteryGift}
        friends={signedIn ? { pendingTradeCount: social.pendingTradeCount, open: social.openFriends } : undefined}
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
          cycleVaultBox={vaultActions.cycleVaultBox}
          dexCounts={dex.dexCounts}
          openPlanner={() => dex.setPlannerOpen(true)}
          importBusy={save.importBusy}
          pickSaveFile={save.pickSaveFile}
          showOnboarding={!preferences.onboardingSeen && !loadedSave && !reloaded && currentView !== "vault" && currentView !== "pokedex"}
          dismissOnboarding={() => updatePreferences({ onboardingSeen: true })}
          teamCount={tools.teamCount}
          compareCount={tools.compareCount}
        />
        {reloaded && <ReloadedNotice dismiss={() => setReloaded(false)} />}
        {save.importError && <div class="lm-import-banner">{save.importError}</div>}
        {showWorkbench ? (
          <>
            {workbenchBody(currentView, { active: activeSlots, visible: visibleSlots, selected: selectedSlot, filled: filledSlotCount })}
          </>
        ) : currentView === "team" ? (
          <TeamView tools={tools} entries={entries} boxes={boxes} />
        ) : currentView === "compare" ? (
          <CompareView tools={tools} entries={entries} boxes={boxes} />
        ) : currentView === "pokedex" ? (
          <PokedexView dex={dex} boxes={boxes} />
        ) : (
          <PlaceholderBody view={currentView} />
        )}
        {toast && <ToastView toast={toast} />}
        {vaultAhead === "due" && currentView !== "vault" && (
          <LaidOutAhead done={() => setVaultAhead("done")}>
            {workbenchBody("vault", { active: vaultSlots, visible: aheadVisible, selected: vaultSlots.find((c) => c.id === selectedSlotId) ?? vaultSlots[0], filled: vaultSlots.filter((c) => c.name).length })}
          </LaidOutAhead>
        )}
      </main>
      <HoverLayer store={hover} enabled={preferences.hoverPreview !== false} />
      {gift.giftOpen && <GiftDialog gift={gift} />}
      {settingsOpen && (
        <SettingsDialog
          themePreference={themePreference}
          setThemePreference={setThemePreference}
          preferences={preferences}
          updatePreferences={updatePreferences}
          entryCount={entries.length}
          boxCount={boxes.length}
          unreadableCopies={unreadableCopies}
          refresh={() => setStoreEpoch((n) => n + 1)}
          effects={{
            ask: dialogs.ask,
            showToast,
            reloadVault,
            forgetUndoHistory: undo.forgetUndoHistory,
            close: closeSettings,
            signedIn,
          }}
          openAuth={() => setAuthOpen(true)}
          account={accountState && { ...accountState, signOut: () => void signOut() }}
        />
      )}
      {authOpen && backendClient && (
        <AuthDialog
          onClose={() => setAuthOpen(false)}
          onAuthenticated={() => showToast({ kind: "info", message: authTexts.signedIn })}
        />
      )}
      {social.friendsOpen && session && (
        <SocialDialog
          profile={profile}
          account={socialAccount}
          ask={dialogs.ask}
          onClose={social.closeFriends}
          refreshEpoch={social.socialListsEpoch}
          onListsLoaded={social.socialListsLoaded}
          initialLists={social.lastLists}
          onProfileChanged={() => void refreshProfile()}
          onTradeAccepted={() => void social.tradeAccepted()}
          onProposeTrade={(friend) => {
            // The next step, picking the Pokémon to offer, is in the vault.
            social.proposeWith(friend);
            setCurrentView("vault");
          }}
        />
      )}
      {tradeEntry && session && (
        <ProposeTradeDialog
          entry={tradeEntry}
          preselected={social.tradeFriend}
          friends={social.friends}
          onClose={social.closeProposal}
          onSent={social.offerSent}
        />
      )}
      {dex.plannerOpen && (
        <PlannerDialog
          plan={dex.completionPlan}
          failed={dex.locationsFailed}
          close={() => dex.setPlannerOpen(false)}
          pick={(n) => { dex.setSelectedDex(n); dex.setPlannerOpen(false); }}
        />
      )}
      {question && <QuestionLayer request={question} answer={answer} />}
    </div>
  );
}

App.displayName = "App";
