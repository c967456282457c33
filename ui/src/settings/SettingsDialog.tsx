// The Settings dialog: theme, two behaviour switches, the vault's data, the account rows, the
// first-run tips and the About rows.
import { useRef } from "preact/hooks";
import { appVersion } from "../cards/cards";
import { saveFailedText, saveTextDownload, type SavedDownload } from "../common/download";
import type { ShowToast } from "../common/types";
import { forgetStoredSync } from "../cloud/sync";
import { clearVault, discardUnreadableCopy, type Preferences, type ThemePreference, type UnreadableCopy } from "../vault";
import { useBackdropClose, useDialogFocus } from "../common/dialogs";
import { AccountRows, type AccountRowsProps } from "../cloud/AccountRows";

export const settingsTexts = {
  askClear: "This deletes every Pokémon in the vault and cannot be undone. Continue?",
  askClearSignedIn: "This deletes every Pokémon in the vault, on this device and in your cloud copy, and cannot be undone. Continue?",
  askClearAgain: "Really clear the entire vault?",
  cleared: "Vault cleared.",
  tipsReset: "Tips re-enabled. Visit the Save tab to see them again.",
  supportedGames: "Gen 1-9 saves: Red through Scarlet/Violet.",
  acknowledgements: "Sprites & encounter data via PokeAPI. Save format references via PKHeX.",
  unreadableTitle: "Unreadable vault copy",
  unreadableHint: (n: number) =>
    `${n === 1 ? "A stored vault that could not be read was" : `${n} stored vaults that could not be read were`} kept unchanged. Download to keep ${n === 1 ? "it" : "them"} as a file, then import what can be read.`,
  copySaved: (shownAs: string) => `Copy saved to ${shownAs}.`,
  askDiscardCopy: "Delete the kept copy of the unreadable vault? Download it first if you may need it.",
};

export function vaultStorageText(entries: number, boxes: number): string {
  return `${entries} Pokémon in ${boxes} ${boxes === 1 ? "box" : "boxes"}.`;
}

export interface SettingsEffects {
  // Signed in: clearing also empties the cloud copy (the next push deletes every row).
  signedIn?: boolean;
  ask(question: string): Promise<boolean>;
  showToast: ShowToast;
  reloadVault(): unknown;
  forgetUndoHistory(): void;
  close(): void;
  download?(fileName: string, text: string, type: string): Promise<SavedDownload>;
}

// "Clear vault…": two questions, then a new empty vault; no older snapshot may bring it back.
export async function clearVaultAfterQuestions(fx: SettingsEffects): Promise<boolean> {
  if (!(await fx.ask(fx.signedIn ? settingsTexts.askClearSignedIn : settingsTexts.askClear))) return false;
  if (!(await fx.ask(settingsTexts.askClearAgain))) return false;
  clearVault();
  // The emptied vault is not a list of deletions for the next sign-in on this device.
  forgetStoredSync();
  fx.forgetUndoHistory();
  fx.reloadVault();
  fx.showToast({ kind: "removed", message: settingsTexts.cleared });
  fx.close();
  return true;
}

export function unreadableCopyFileName(copy: UnreadableCopy): string {
  return `lumivarrent-unreadable-vault-${copy.keptAt || "copy"}.json`;
}

interface SettingsProps {
  themePreference: ThemePreference;
  setThemePreference: (t: ThemePreference) => void;
  preferences: Preferences;
  updatePreferences: (p: Partial<Preferences>) => void;
  entryCount: number;
  boxCount: number;
  // Re-read on every render: a kept copy appears or goes while the dialog is open.
  unreadableCopies: UnreadableCopy[];
  refresh: () => void;
  effects: SettingsEffects;
  openAuth: () => void;
  // None when the build has no backend: the Account section is left out.
  account?: AccountRowsProps;
}

const themeChoices: [ThemePreference, string][] = [["light", "Light"], ["dark", "Dark"], ["system", "System"]];

export function SettingsDialog(p: SettingsProps) {
  const box = useRef<HTMLDivElement>(null);
  useDialogFocus(box, undefined, p.effects.close);
  const backdrop = useBackdropClose(p.effects.close);
  const fx = p.effects;
  const copies = p.unreadableCopies;
  return (
    <div class="lm-modal-backdrop" role="presentation" {...backdrop}>
      <div ref={box} class="lm-modal" role="dialog" aria-modal="true" aria-label="Settings" onClick={(e) => e.stopPropagation()}>
        <div class="lm-modal-head">
          <div>
            <div class="lm-section-kicker">Preferences</div>
            <h2>Settings</h2>
          </div>
          <button type="button" class="lm-modal-close" aria-label="Close settings" onClick={fx.close}>×</button>
        </div>

        <section class="lm-settings-section">
          <h3>Appearance</h3>
          <div class="lm-settings-row">
            <div class="lm-settings-label">Theme</div>
            <div class="lm-settings-choices" role="group" aria-label="Theme">
              {themeChoices.map(([value, label]) => (
                <button
                  key={value}
                  type="button"
                  class={value === p.themePreference ? "lm-settings-choice lm-settings-choice-active" : "lm-settings-choice"}
                  aria-pressed={value === p.themePreference}
                  onClick={() => p.setThemePreference(value)}
                >
                  {label}
                </button>
              ))}
            </div>
          </div>
        </section>

        <section class="lm-settings-section">
          <h3>Behavior</h3>
          <SwitchRow
            label="Confirm before destructive actions"
            hint="Ask before removing a single Pokémon from the vault."
            checked={p.preferences.confirmDestructive !== false}
            onChange={(v) => p.updatePreferences({ confirmDestructive: v })}
          />
          <SwitchRow
            label="Hover preview"
            hint="Show a quick preview card when hovering a slot."
            checked={p.preferences.hoverPreview !== false}
            onChange={(v) => p.updatePreferences({ hoverPreview: v })}
          />
        </section>

        <section class="lm-settings-section">
          <h3>Data</h3>
          <div class="lm-settings-row">
            <div>
              <div class="lm-settings-label">Vault storage</div>
              <div class="lm-settings-hint">{vaultStorageText(p.entryCount, p.boxCount)}</div>
            </div>
            <button type="button" class="lm-ghost-action" onClick={() => void clearVaultAfterQuestions(fx)}>Clear vault…</button>
          </div>
          {copies.length > 0 && (
            <div class="lm-settings-row lm-settings-row-unreadable">
              <div>
                <div class="lm-settings-label">{settingsTexts.unreadableTitle}</div>
                <div class="lm-settings-hint">{settingsTexts.unreadableHint(copies.length)}</div>
              </div>
              <div class="lm-settings-actions">
                <button
                  type="button"
                  class="lm-topbar-action"
                  onClick={async () => {
                    // Each copy as it was stored, byte for byte.
                    for (const c of copies) {
                      const r = await (fx.download ?? saveTextDownload)(unreadableCopyFileName(c), c.text, "application/json");
                      if (!r.ok) fx.showToast({ kind: "duplicate", message: saveFailedText(r.error) });
                      else if (r.shownAs) fx.showToast({ kind: "info", message: settingsTexts.copySaved(r.shownAs) });
                    }
                  }}
                >
                  Download copy
                </button>
                <button
                  type="button"
                  class="lm-ghost-action"
                  onClick={async () => {
                    if (!(await fx.ask(settingsTexts.askDiscardCopy))) return;
                    for (const c of copies) discardUnreadableCopy(c.key);
                    p.refresh();
                  }}
                >
                  Discard
                </button>
              </div>
            </div>
          )}
        </section>

        {p.account && (
          <section class="lm-settings-section">
            <h3>Account</h3>
            <AccountRows {...p.account} openAuth={() => { fx.close(); p.openAuth(); }} />
          </section>
        )}

        <section class="lm-settings-section">
          <h3>Tips &amp; onboarding</h3>
          <div class="lm-settings-row">
            <div>
              <div class="lm-settings-label">Show first-run tips again</div>
              <div class="lm-settings-hint">Re-enables the welcome hint on the Save tab next time you open it.</div>
            </div>
            <button
              type="button"
              class="lm-ghost-action"
              onClick={() => {
                p.updatePreferences({ onboardingSeen: false });
                fx.showToast({ kind: "info", message: settingsTexts.tipsReset });
              }}
            >
              Reset tips
            </button>
          </div>
        </section>

        <section class="lm-settings-section">
          <h3>About</h3>
          <div class="lm-settings-row">
            <div>
              <div class="lm-settings-label">Lumivarrent</div>
              <div class="lm-settings-hint">v{appVersion} · Pokémon save vault &amp; analysis</div>
            </div>
          </div>
          <div class="lm-settings-row">
            <div>
              <div class="lm-settings-label">Supported games</div>
              <div class="lm-settings-hint">{settingsTexts.supportedGames}</div>
            </div>
          </div>
          <div class="lm-settings-row">
            <div>
              <div class="lm-settings-label">Acknowledgements</div>
              <div class="lm-settings-hint">{settingsTexts.acknowledgements}</div>
            </div>
          </div>
        </section>
      </div>
    </div>
  );
}

function SwitchRow(p: { label: string; hint: string; checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <label class="lm-settings-row lm-settings-row-switch">
      <div>
        <div class="lm-settings-label">{p.label}</div>
        <div class="lm-settings-hint">{p.hint}</div>
      </div>
      <input
        type="checkbox"
        class="lm-settings-switch"
        checked={p.checked}
        onChange={(e) => p.onChange((e.currentTarget as HTMLInputElement).checked)}
      />
    </label>
  );
}

SettingsDialog.displayName = "SettingsDialog";
SwitchRow.displayName = "SwitchRow";
