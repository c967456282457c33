// "Propose a trade": pick a friend, pick one of the friend's creatures, send the offer.
import { useEffect, useRef, useState } from "preact/hooks";
import { Modal } from "../common/Modal";
import { lookupDexSpecies } from "../core/data";
import type { VaultEntry } from "../vault/types";
import { listCloudVault, proposeTrade, type PlayerSummary } from "./data";
import { EntrySprite, SearchField } from "./parts";
import { socialTexts as T, tradeEntryName } from "./texts";

export const speciesNameOf = (n: number) => lookupDexSpecies(n).speciesName;

// The friend's entries whose name or species name holds the filter text, letter case ignored.
export function filterTradeEntries(entries: VaultEntry[], filter: string): VaultEntry[] {
  const q = filter.trim().toLowerCase();
  if (!q) return entries;
  return entries.filter((e) => tradeEntryName(e).toLowerCase().includes(q) || speciesNameOf(e.speciesId).toLowerCase().includes(q));
}

// A friend's vault that could not be read is asked for again this long after.
export const vaultRetryMs = 10_000;

export interface ProposeTradeProps {
  entry: VaultEntry;
  preselected: PlayerSummary | null;
  friends: PlayerSummary[];
  onClose(): void;
  onSent(): void;
}

export function ProposeTradeDialog({ entry, preselected, friends, onClose, onSent }: ProposeTradeProps) {
  // A player with one friend has nobody else to pick: that friend is chosen, and their
  // creatures load, as for a friend picked beforehand.
  const [friend, setFriend] = useState<PlayerSummary | null>(preselected ?? (friends.length === 1 ? friends[0] : null));
  const [theirs, setTheirs] = useState<VaultEntry[]>([]);
  const [loading, setLoading] = useState(false);
  // Why the friend's vault is not shown: it could not be read (it is asked for again).
  const [vaultError, setVaultError] = useState<string | null>(null);
  const [wanted, setWanted] = useState<VaultEntry | null>(null);
  const [filter, setFilter] = useState("");
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const chosen = useRef<string | null>(friend?.userId ?? null);
  // The friends list may arrive after the dialog opened.
  const only = friends.length === 1 ? friends[0] : null;
  useEffect(() => {
    if (only && !friend) setFriend(only);
  }, [only?.userId]);

  useEffect(() => {
    chosen.current = friend?.userId ?? null;
    setWanted(null);
    setVaultError(null);
    if (!friend) {
      setTheirs([]);
      setLoading(false);
      return;
    }
    setLoading(true);
    const id = friend.userId;
    let retry: ReturnType<typeof setTimeout> | undefined;
    const read = () => listCloudVault(id).then((list) => {
      // An answer for a friend chosen earlier is dropped.
      if (chosen.current !== id) return;
      setTheirs(list);
      setVaultError(null);
      setLoading(false);
    }, (e: unknown) => {
      if (chosen.current !== id) return;
      setTheirs([]);
      setVaultError((e instanceof Error && e.message) || T.loadFailed);
      setLoading(false);
      retry = setTimeout(read, vaultRetryMs);
    });
    void read();
    return () => clearTimeout(retry);
  }, [friend?.userId]);

  const shown = filterTradeEntries(theirs, filter);

  const send = async () => {
    if (!friend || !wanted || sending) return;
    setSending(true);
    setError(null);
    const r = await proposeTrade({ toUserId: friend.userId, fromEntryId: entry.id, toEntryId: wanted.id });
    setSending(false);
    if (!r.ok) {
      setError(r.error || T.sendFailed);
      return;
    }
    onSent();
    onClose();
  };

  return (
    <Modal kicker={T.tradeKicker} title={T.proposeTitle} cls="lm-modal-trade" onClose={onClose}>
      <section class="lm-social-section">
        <h3>{T.to}</h3>
        {friends.length === 0 ? <p>{T.noFriendsToTrade}</p> : (
          <div class="lm-social-friend-grid">
            {friends.map((f) => (
              <button
                key={f.userId}
                type="button"
                class={friend?.userId === f.userId ? "lm-social-friend-pick lm-social-friend-pick-active" : "lm-social-friend-pick"}
                aria-pressed={friend?.userId === f.userId}
                onClick={() => setFriend(f)}
              >
                @{f.username}
              </button>
            ))}
          </div>
        )}
      </section>
      {friend && (
        <section class="lm-social-section">
          <h3>{T.theirPokemon}</h3>
          <SearchField placeholder={T.filterPlaceholder} label={T.filterPlaceholder} value={filter} onText={setFilter} />
          {loading && <p>{T.loadingVault}</p>}
          {!loading && vaultError && <div class="lm-auth-error" role="alert">{vaultError}</div>}
          {!loading && !vaultError && shown.length === 0 && <p>{theirs.length === 0 ? T.emptyVault : T.noMatch}</p>}
          {!loading && shown.length > 0 && (
            <div class="lm-social-vault-grid">
              {shown.map((e) => {
                const label = tradeEntryName(e) || speciesNameOf(e.speciesId);
                return (
                  <button
                    key={e.id}
                    type="button"
                    title={label}
                    class={wanted?.id === e.id ? "lm-social-vault-tile lm-social-vault-tile-active" : "lm-social-vault-tile"}
                    aria-pressed={wanted?.id === e.id}
                    onClick={() => setWanted(e)}
                  >
                    <EntrySprite entry={e} />
                    <span class="lm-social-vault-name" style={{ "--lm-name-len": Math.max(6, [...label].length) }}>{label}</span>
                    {e.isShiny && <span class="lm-social-vault-shiny">★</span>}
                  </button>
                );
              })}
            </div>
          )}
        </section>
      )}
      {friend && wanted && (
        <section class="lm-social-section">
          <h3>{T.summary}</h3>
          <div class="lm-social-trade-body">
            <div class="lm-social-trade-side">
              <span class="lm-social-handle">{T.youOffer}</span>
              <EntrySprite entry={entry} />
              <span>{tradeEntryName(entry)}</span>
            </div>
            <span class="lm-social-trade-arrow">↔</span>
            <div class="lm-social-trade-side">
              <span class="lm-social-handle">{T.youReceive}</span>
              <EntrySprite entry={wanted} />
              <span>{tradeEntryName(wanted) || `#${wanted.speciesId}`}</span>
            </div>
          </div>
          {error && <div class="lm-auth-error">{error}</div>}
          <button type="button" class="lm-primary-action" style={{ width: "100%" }} disabled={sending} onClick={send}>
            {sending ? T.sending : T.sendOffer(friend.username)}
          </button>
        </section>
      )}
    </Modal>
  );
}

ProposeTradeDialog.displayName = "ProposeTradeDialog";
