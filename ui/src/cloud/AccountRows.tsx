// The Account rows of Settings: signed out one row; signed in the address, the sync status and
// sign-out.
import type { SyncStatus } from "./sync";

export interface AccountRowsProps {
  email: string | null;
  // The name friends find the player by, once chosen.
  username?: string | null;
  signedIn: boolean;
  syncStatus: SyncStatus;
  syncError: string | null;
  signOut: () => void;
  // A sign-out is under way: the control says so and takes no press.
  signingOut?: boolean;
  openAuth?: () => void;
}

export const accountRowTexts = {
  syncing: "Syncing your vault…",
  synced: "Vault is synced to your account. Sign in on another device to access it there.",
  error: (message: string | null) => `Sync error: ${message ?? "unknown"}`,
  signOutHint: "Local vault stays on this device after sign-out.",
  signingOut: "Signing out…",
  signedOut: "Signed out.",
  askSignOutUnsent: "Some changes have not reached your cloud copy yet. Sign out anyway? They will be sent the next time you sign in on this device.",
};

// While syncing the message, when there is one, says how far a long push is ("1,200 of 3,450")
// or, in parentheses, how much is not in the cloud yet.
export function syncHint(status: SyncStatus, message: string | null): string {
  if (status === "syncing") return message ? `${accountRowTexts.syncing} ${message}` : accountRowTexts.syncing;
  return status === "error" ? accountRowTexts.error(message) : accountRowTexts.synced;
}

export function syncBadge(status: SyncStatus): string {
  return status === "syncing" ? "Syncing" : status === "error" ? "Error" : "Synced";
}

export function AccountRows(p: AccountRowsProps) {
  if (!p.signedIn) {
    return (
      <div class="lm-settings-row">
        <div>
          <div class="lm-settings-label">Not signed in</div>
          <div class="lm-settings-hint">Sign up to enable cloud sync, trading, and friends.</div>
        </div>
        {/* It takes the place of "Sign out", which may end before a double press does: that
            press's second click is not one of its own. */}
        <button type="button" class="lm-primary-action" onClick={(e) => { if (e.detail < 2) p.openAuth?.(); }}>Sign in / up</button>
      </div>
    );
  }
  return (
    <>
      <div class="lm-settings-row">
        <div>
          <div class="lm-settings-label">Signed in</div>
          <div class="lm-settings-hint">{p.email ?? ""}</div>
        </div>
      </div>
      {p.username && (
        <div class="lm-settings-row">
          <div>
            <div class="lm-settings-label">Username</div>
            <div class="lm-settings-hint">@{p.username}</div>
          </div>
        </div>
      )}
      <div class="lm-settings-row">
        <div>
          <div class="lm-settings-label">Cloud sync</div>
          <div class="lm-settings-hint">{syncHint(p.syncStatus, p.syncError)}</div>
        </div>
        <span class={p.syncStatus === "idle" ? "lm-sync-badge" : `lm-sync-badge lm-sync-badge-${p.syncStatus}`}>{syncBadge(p.syncStatus)}</span>
      </div>
      <div class="lm-settings-row">
        <div>
          <div class="lm-settings-label">Sign out</div>
          <div class="lm-settings-hint">{accountRowTexts.signOutHint}</div>
        </div>
        <button type="button" class="lm-ghost-action" disabled={p.signingOut} aria-busy={p.signingOut ? "true" : undefined} onClick={p.signOut}>
          {p.signingOut ? accountRowTexts.signingOut : "Sign out"}
        </button>
      </div>
    </>
  );
}

AccountRows.displayName = "AccountRows";
