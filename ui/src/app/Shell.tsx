// The frame every view shares: drop overlay, sidebar, top bar, toast and hover card.
import type { SaveBox, SaveSummary } from "../core/records";
import type { ThemePreference, VaultBox } from "../vault";
import {
  boxName,
  formatSaveSize,
  formatTrainerId,
  partySlotCount,
  validityClass,
  validityLabel,
  type CollectionMode,
} from "../cards/cards";
import { nationalDexTotal } from "../cards/slots";
import { saveTexts } from "../save/texts";
import { formatCountdown } from "../gift/gift";
import type { AppView, HoverPreview, Toast } from "./types";
import { useHoverPreview, type HoverStore } from "./hover";
import { createPortal } from "preact/compat";
import type { DexCount } from "../dex/dex";
import type { SyncStatus } from "../cloud/sync";
import { dexCountText, dexTexts } from "../dex/texts";
import { socialTexts } from "../social/texts";
import { reloadedTexts } from "../host/reloaded";
import { useLayoutEffect, useRef, useState } from "preact/hooks";

export function DropOverlay() {
  return (
    <div class="lm-drop-overlay" role="presentation">
      <div class="lm-drop-overlay-inner">
        <div class="lm-drop-overlay-icon" aria-hidden="true">⤓</div>
        <div class="lm-drop-overlay-title">Drop save file to import</div>
        <div class="lm-drop-overlay-hint">.sav, .dsv, .bin, .dat, or 3DS "main" file</div>
      </div>
    </div>
  );
}

function Spinner({ onDark }: { onDark?: boolean }) {
  return <span class={onDark ? "lm-spinner lm-spinner-on-dark" : "lm-spinner"} aria-hidden="true" />;
}

interface SidebarProps {
  currentView: AppView;
  setView: (v: AppView) => void;
  loadedSave: SaveSummary | undefined;
  importBusy: boolean;
  importError: string | undefined;
  pickSaveFile: () => void;
  vaultCount: number;
  uniqueSpecies: number;
  themePreference: ThemePreference;
  resolvedTheme: "light" | "dark";
  cycleThemePreference: () => void;
  openSettings: () => void;
  openAuth: () => void;
  // None when the build has no backend: no account entry.
  account?: { signedIn: boolean; email: string | null; syncStatus: SyncStatus; syncError: string | null };
  teamCount: number;
  giftStatus: { available: boolean; msUntilNext: number };
  openMysteryGift: () => void;
  // Only while signed in.
  friends?: { pendingTradeCount: number; open: () => void };
}

function NavItem(props: { label: string; active?: boolean; onClick: () => void; disabled?: boolean; title?: string; children?: preact.ComponentChildren }) {
  return (
    <button
      type="button"
      class={props.active ? "lm-nav-item lm-nav-item-active" : "lm-nav-item"}
      onClick={props.onClick}
      disabled={props.disabled}
      title={props.title}
      aria-current={props.active ? "page" : undefined}
    >
      <span class="lm-nav-icon" aria-hidden="true" />
      <span class="lm-nav-label">{props.label}</span>
      {props.children}
    </button>
  );
}

export function accountTooltip(a: NonNullable<SidebarProps["account"]>): string {
  if (!a.signedIn) return "Sign in to enable cloud sync";
  if (a.syncStatus === "syncing") return a.syncError ? `Syncing vault… ${a.syncError}` : "Syncing vault…";
  if (a.syncStatus === "error") return `Sync error: ${a.syncError ?? "unknown"}`;
  return `Signed in as ${a.email ?? ""}`;
}

function AccountNavItem(p: { account: NonNullable<SidebarProps["account"]>; openAuth: () => void; openSettings: () => void }) {
  const a = p.account;
  if (!a.signedIn) return <NavItem label="Sign in" onClick={p.openAuth} title={accountTooltip(a)} />;
  return (
    <NavItem label="Account" onClick={p.openSettings} title={accountTooltip(a)}>
      {a.syncStatus === "syncing" && <span class="lm-nav-sync" role="img" aria-label="Syncing"><Spinner /></span>}
      {a.syncStatus === "error" && <span class="lm-nav-sync lm-nav-sync-error" role="img" aria-label="Sync error">!</span>}
    </NavItem>
  );
}

const themeNames: Record<string, string> = { system: "System", dark: "Dark", light: "Light" };

export function Sidebar(p: SidebarProps) {
  const save = p.loadedSave;
  const rows: [string, string][] = [
    ["File", save ? save.fileName : "No save loaded"],
    ["File Size", save ? formatSaveSize(save.fileSize) : "Waiting"],
    ["Game", save ? save.gameName : "Unknown"],
    ["Trainer", save ? save.trainerName : "--"],
    ["Trainer ID", formatTrainerId(save?.trainerId)],
  ];
  return (
    <aside class="lm-sidebar">
      <div class="lm-brand">
        <div class="lm-brand-badge"><img class="lm-brand-icon" src="/app-icon.svg" alt="Lumivarrent" /></div>
        <div>
          <h1>Lumivarrent</h1>
          <div class="lm-brand-subtitle">Pokémon save vault &amp; analysis</div>
        </div>
      </div>
      <nav class="lm-nav" aria-label="Main navigation">
        <NavItem label="Save" active={p.currentView === "save"} onClick={() => p.setView("save")} />
        <NavItem label="Vault" active={p.currentView === "vault"} onClick={() => p.setView("vault")}>
          {p.vaultCount > 0 && <span class="lm-nav-count">{p.vaultCount}</span>}
        </NavItem>
        <NavItem label="Pokédex" active={p.currentView === "pokedex"} onClick={() => p.setView("pokedex")}>
          <span class="lm-nav-count">{p.uniqueSpecies} / {nationalDexTotal}</span>
        </NavItem>
        <NavItem label="Team Builder" active={p.currentView === "team"} onClick={() => p.setView("team")}>
          <span class="lm-nav-count">{p.teamCount} / 6</span>
        </NavItem>
        <NavItem label="Compare" active={p.currentView === "compare"} onClick={() => p.setView("compare")} />
        <NavItem label="Mystery Gift" onClick={p.openMysteryGift}>
          {p.giftStatus.available
            ? <span class="lm-nav-badge lm-nav-badge-ready">Ready!</span>
            : <span class="lm-nav-count">{formatCountdown(p.giftStatus.msUntilNext)}</span>}
        </NavItem>
        {p.friends && (
          <NavItem label={socialTexts.navLabel} onClick={p.friends.open} title={socialTexts.navTooltip(p.friends.pendingTradeCount)}>
            {p.friends.pendingTradeCount > 0 && <span class="lm-nav-badge lm-nav-badge-ready">{p.friends.pendingTradeCount}</span>}
          </NavItem>
        )}
        <NavItem label="Import" onClick={p.pickSaveFile} disabled={p.importBusy} />
        {p.account && <AccountNavItem account={p.account} openAuth={p.openAuth} openSettings={p.openSettings} />}
        <NavItem label="Settings" onClick={p.openSettings} />
      </nav>
      <section class="lm-card">
        <div class="lm-card-title-row">
          <div>
            <div class="lm-section-kicker">Save File</div>
            <h2>Snapshot</h2>
          </div>
          <button type="button" class="lm-ghost-btn" onClick={p.pickSaveFile} disabled={p.importBusy}>
            {p.importBusy ? <><Spinner /> Reading</> : "Import"}
          </button>
        </div>
        <div class="lm-save-grid">
          {rows.map(([label, value]) => (
            <div class="lm-info-block" key={label}>
              <div class="lm-info-label">{label}</div>
              <div class="lm-info-value" title={value}>{value}</div>
            </div>
          ))}
          <div class="lm-info-block">
            <div class="lm-info-label">Status</div>
            <div class="lm-info-value">
              <span class={`lm-status-pill ${validityClass(save?.validity)}`}>
                <span class="lm-status-dot" aria-hidden="true" />
                {validityLabel(save?.validity)}
              </span>
            </div>
          </div>
        </div>
        {save && save.status !== "" && <p class="lm-save-status-caption">{save.status}</p>}
        {p.importError && <div class="lm-error-banner" role="alert">{p.importError}</div>}
      </section>
      <button
        type="button"
        class="lm-sidebar-footer lm-theme-toggle"
        aria-label={`Theme: ${p.themePreference} (click to change)`}
        onClick={p.cycleThemePreference}
      >
        <span class="lm-theme-icon" aria-hidden="true">{p.resolvedTheme === "dark" ? "☾" : "☀"}</span>
        <span class="lm-theme-text">
          <span class="lm-theme-main">{themeNames[p.themePreference] ?? "System"}</span>
          <span class="lm-theme-sub">Tap to cycle</span>
        </span>
      </button>
    </aside>
  );
}

interface TopBarProps {
  currentView: AppView;
  collectionMode: CollectionMode;
  loadedSave: SaveSummary | undefined;
  saveBoxIndex: number;
  saveBoxCount: number;
  shownSaveBox: SaveBox | undefined;
  canCycleSaveBox: boolean;
  cycleSaveBox: (step: number) => void;
  vaultBoxes: VaultBox[];
  currentVaultBox: VaultBox | undefined;
  currentBoxEntryCount: number;
  cycleVaultBox: (step: number) => void;
  dexCounts: DexCount;
  openPlanner: () => void;
  importBusy: boolean;
  pickSaveFile: () => void;
  showOnboarding: boolean;
  dismissOnboarding: () => void;
  teamCount: number;
  compareCount: number;
}

function BoxNav(props: { title: string; count: string; canCycle: boolean; cycle: (s: number) => void; label: string }) {
  return (
    <div class="lm-box-nav">
      <button type="button" class="lm-box-nav-btn" aria-label={`Previous ${props.label}`} disabled={!props.canCycle} onClick={() => props.cycle(-1)}>‹</button>
      <div class="lm-box-title-wrap">
        <div class="lm-box-title" title={props.title}>{props.title}</div>
        <div class="lm-box-count">{props.count}</div>
      </div>
      <button type="button" class="lm-box-nav-btn" aria-label={`Next ${props.label}`} disabled={!props.canCycle} onClick={() => props.cycle(1)}>›</button>
    </div>
  );
}

function Titled({ title, count }: { title: string; count: string }) {
  return (
    <div class="lm-box-nav">
      <div class="lm-box-title-wrap">
        <div class="lm-box-title">{title}</div>
        <div class="lm-box-count">{count}</div>
      </div>
    </div>
  );
}

export function TopBar(p: TopBarProps) {
  let left;
  switch (p.currentView) {
    case "compare":
      left = <Titled title="Compare" count={`${p.compareCount} / 2 picked`} />;
      break;
    case "team":
      left = <Titled title="Team Builder" count={`${p.teamCount} / 6 chosen`} />;
      break;
    case "pokedex":
      left = <Titled title={dexTexts.title} count={dexCountText(p.dexCounts.caught, p.dexCounts.total)} />;
      break;
    case "vault": {
      const n = p.vaultBoxes.length;
      const i = p.currentVaultBox ? p.vaultBoxes.indexOf(p.currentVaultBox) : -1;
      const count = n > 1
        ? `${i + 1} / ${n} · ${p.currentBoxEntryCount} stored`
        : `${p.currentBoxEntryCount} stored`;
      left = <BoxNav title={boxName(p.currentVaultBox) ?? "Vault"} count={count} canCycle={n > 1} cycle={p.cycleVaultBox} label="vault box" />;
      break;
    }
    default:
      if (p.collectionMode === "party") {
        const size = Math.min(p.loadedSave?.party?.length ?? 0, partySlotCount);
        left = <Titled title="Party" count={`${size} / ${partySlotCount}`} />;
      } else {
        left = (
          <BoxNav
            title={p.shownSaveBox?.name ?? `Box ${p.saveBoxIndex + 1}`}
            count={`${p.saveBoxIndex + 1} / ${p.saveBoxCount > 0 ? p.saveBoxCount : "--"}`}
            canCycle={p.canCycleSaveBox}
            cycle={p.cycleSaveBox}
            label="box"
          />
        );
      }
  }
  return (
    <header class="lm-topbar">
      {left}
      <div class="lm-topbar-actions">
        {p.currentView === "pokedex" && (
          <button type="button" class="lm-topbar-action lm-topbar-plan" title={dexTexts.planTooltip} onClick={p.openPlanner}>{dexTexts.planButton}</button>
        )}
        <button type="button" class="lm-import-btn" onClick={p.pickSaveFile} disabled={p.importBusy}>
          {p.importBusy ? <><Spinner onDark /> Importing</> : "Import save"}
        </button>
        {p.showOnboarding && (
          <div class="lm-onboarding-callout" role="status">
            <span class="lm-onboarding-arrow" aria-hidden="true" />
            <div class="lm-onboarding-body">
              <strong>Start here 👋</strong>
              <p>Click <b>Import save</b> {saveTexts.loadFile} <span class="lm-nowrap">{saveTexts.generations}</span>{saveTexts.onboardingRest}</p>
            </div>
            <button type="button" class="lm-onboarding-dismiss" onClick={p.dismissOnboarding}>Got it</button>
          </div>
        )}
      </div>
    </header>
  );
}

export function ToastView({ toast }: { toast: Toast }) {
  return (
    <div class={`lm-toast lm-toast-${toast.kind}`} role="status" aria-live="polite">{toast.message}</div>
  );
}

// Stays until dismissed: it says why the view was put back to its start.
export function ReloadedNotice({ dismiss }: { dismiss: () => void }) {
  return (
    <div class="lm-reloaded-notice" role="status">
      <span>{reloadedTexts.notice}</span>
      <button type="button" class="lm-topbar-action" onClick={dismiss}>{reloadedTexts.dismiss}</button>
    </div>
  );
}

// Right of and below the pointer; by its drawn size it stays inside the window, above the
// pointer where there is no room below it.
function hoverCardPlace(x: number, y: number, size: { width: number; height: number }, view: { width: number; height: number }) {
  const left = Math.max(8, Math.min(x + 18, view.width - size.width - 20));
  const top = y + 18 + size.height <= view.height - 8 ? y + 18 : Math.max(8, y - 18 - size.height);
  return { left, top };
}

export function HoverCard({ preview }: { preview: HoverPreview }) {
  const c = preview.slot;
  const card = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 240, height: 200 });
  useLayoutEffect(() => {
    const el = card.current;
    if (el && (el.offsetWidth !== size.width || el.offsetHeight !== size.height)) setSize({ width: el.offsetWidth, height: el.offsetHeight });
  });
  const { left, top } = hoverCardPlace(preview.x, preview.y, size, { width: window.innerWidth, height: window.innerHeight });
  const meta: [string, string | undefined][] = [["Nature", c.nature], ["Ability", c.ability], ["Held", c.heldItem]];
  return (
    <div ref={card} class="lm-hover-preview" style={{ transform: `translate(${left}px, ${top}px)` }} aria-hidden="true">
      <div class="lm-hover-preview-head">
        <span class="lm-hover-preview-name">{c.name}</span>
        <span class="lm-hover-preview-dex">{c.dexNo}</span>
        {typeof c.level === "number" && c.level !== 0 && <span class="lm-hover-preview-level">Lv. {c.level}</span>}
      </div>
      {c.spriteUrl && <img class="lm-hover-preview-sprite" src={c.spriteUrl} alt="" />}
      {c.types && c.types.length > 0 && (
        <div class="lm-hover-preview-types">
          {c.types.map((t) => <span key={t} class={`lm-type-pill lm-type-${t.toLowerCase()}`}>{t}</span>)}
        </div>
      )}
      <div class="lm-hover-preview-meta">
        {meta.filter(([, v]) => v).map(([k, v]) => <div key={k}><span>{k}</span><strong>{v}</strong></div>)}
      </div>
    </div>
  );
}

// Only this layer redraws as the pointer moves. It hangs from the body, outside the shell's grid:
// a card put into the grid or taken out of it would lay out, and so repaint, the whole window.
export function HoverLayer({ store, enabled }: { store: HoverStore; enabled: boolean }) {
  const preview = useHoverPreview(store);
  return preview && enabled ? createPortal(<HoverCard preview={preview} />, document.body) : null;
}

// Names for the crash report's component stack (the bundle shortens function names).
DropOverlay.displayName = "DropOverlay";
Sidebar.displayName = "Sidebar";
TopBar.displayName = "TopBar";
ToastView.displayName = "ToastView";
ReloadedNotice.displayName = "ReloadedNotice";
HoverCard.displayName = "HoverCard";
HoverLayer.displayName = "HoverLayer";
