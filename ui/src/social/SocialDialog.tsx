// The "Friends & Trades" dialog: the username form, the Friends tab (player search, requests,
// friends) and the Trades tab (active offers and history). It reloads after every action.
import { useEffect, useRef, useState } from "preact/hooks";
import { Modal } from "../common/Modal";
import { failureText } from "../common/network";
import {
  acceptFriendRequest, acceptTrade, cancelTrade, deleteFriendship, incomingOffers, listFriendships, listTrades, rejectTrade,
  sendFriendRequest, type FriendshipView, type PlayerSummary, type Result, type TradeView,
} from "./data";
import { EntrySprite, SearchField } from "./parts";
import { socialTexts as T, tradeEntryName } from "./texts";
import { networkTexts } from "../common/network";

// What the dialog needs from the account layer, handed in by the App.
export interface SocialAccount {
  usernamePattern: RegExp;
  setUsername(name: string): Promise<{ ok: true; username: string } | { ok: false; error: string }>;
  searchProfiles(text: string): Promise<PlayerSummary[]>;
}

export interface SocialProfile { id: string; username: string | null }

// The lists as last read, kept by the App while the dialog is closed.
export interface SocialLists { friendships: FriendshipView[]; trades: TradeView[] }

export interface SocialDialogProps {
  profile: SocialProfile | null;
  account: SocialAccount;
  ask(question: string): Promise<boolean>;
  onClose(): void;
  onProfileChanged(): void;
  onTradeAccepted(trade: TradeView): void;
  onProposeTrade(friend: PlayerSummary): void;
  // A change of this number reads the lists again without leaving the tab (the App's poll).
  refreshEpoch?: number;
  onListsLoaded?(friendships: FriendshipView[], trades: TradeView[]): void;
  // What was read at the last opening: shown, not an empty list, when this reading fails.
  initialLists?: SocialLists | null;
}

export const searchDebounceMs = 300;

export function SocialDialog(props: SocialDialogProps) {
  const [tab, setTab] = useState<"friends" | "trades">("friends");
  const [friendships, setFriendships] = useState<FriendshipView[]>(() => props.initialLists?.friendships ?? []);
  const [trades, setTrades] = useState<TradeView[]>(() => props.initialLists?.trades ?? []);
  // Whether the lists shown were ever read: until then a failed reading says nothing is there.
  const [known, setKnown] = useState(() => !!props.initialLists);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  // A refused action's text. Kept here, not in the tab: the tab starts afresh at the reload
  // that follows every action.
  const [actionError, setActionError] = useState<string | null>(null);
  const alive = useRef(true);
  const latest = useRef(0);
  const onLoaded = useRef(props.onListsLoaded);
  onLoaded.current = props.onListsLoaded;

  // After an action the tab starts afresh ("Loading…"); a quiet reload keeps it as it is, with
  // what the player typed. Of overlapping reloads only the last one's answer is kept.
  const reload = async (quiet = false) => {
    const seq = ++latest.current;
    if (!quiet) setLoading(true);
    try {
      const [f, t] = await Promise.all([listFriendships(), listTrades()]);
      if (!alive.current || seq !== latest.current) return;
      setFriendships(f);
      setTrades(t);
      setKnown(true);
      setError(null);
      onLoaded.current?.(f, t);
    } catch (e) {
      if (alive.current && seq === latest.current) setError((e instanceof Error && e.message && failureText(e.message)) || T.loadFailed);
    } finally {
      if (alive.current && seq === latest.current) setLoading(false);
    }
  };

  useEffect(() => {
    void reload();
    return () => { alive.current = false; };
  }, []);
  const epoch = useRef(props.refreshEpoch);
  useEffect(() => {
    if (epoch.current === props.refreshEpoch) return;
    epoch.current = props.refreshEpoch;
    void reload(true);
  }, [props.refreshEpoch]);

  const needsUsername = props.profile !== null && !props.profile.username;
  // An action that failed for the reason the reading did is said once, in the action's words.
  const unreached = (t: string | null) => t === networkTexts.unreachable || t === networkTexts.unreachableTryAgain;
  const sameCause = actionError !== null && (actionError === error || (unreached(actionError) && unreached(error)));
  const shownError = sameCause ? actionError : error;
  const shownActionError = sameCause ? null : actionError;
  const incomingRequests = friendships.filter((f) => f.status === "pending" && !f.outgoing).length;
  const incomingTrades = incomingOffers(trades);
  const tabButton = (id: "friends" | "trades", label: string, badge: number) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === id}
      class={tab === id ? "lm-social-tab lm-social-tab-active" : "lm-social-tab"}
      onClick={() => setTab(id)}
    >
      {label}
      {badge > 0 && <span class="lm-social-badge">{badge}</span>}
    </button>
  );

  return (
    <Modal kicker={T.kicker} title={T.title} cls="lm-modal-social" onClose={props.onClose}>
      {needsUsername && <UsernameForm initial={props.profile?.username ?? ""} account={props.account} onSaved={props.onProfileChanged} />}
      <div class="lm-social-tabs" role="tablist">
        {tabButton("friends", T.friendsTab, incomingRequests)}
        {tabButton("trades", T.tradesTab, incomingTrades)}
      </div>
      {shownError && <div class="lm-auth-error" role="alert">{shownError}</div>}
      {loading ? (
        <div class="lm-social-body"><p>{T.loading}</p></div>
      ) : !known ? null : tab === "friends" ? (
        <FriendsTab
          username={props.profile?.username ?? null}
          friendships={friendships}
          disabled={needsUsername}
          error={shownActionError}
          setError={setActionError}
          account={props.account}
          ask={props.ask}
          reload={reload}
          onTrade={(friend) => {
            props.onClose();
            props.onProposeTrade(friend);
          }}
        />
      ) : (
        <TradesTab trades={trades} error={shownActionError} setError={setActionError} reload={reload} onAccepted={props.onTradeAccepted} />
      )}
    </Modal>
  );
}

function UsernameForm({ initial, account, onSaved }: { initial: string; account: SocialAccount; onSaved(): void }) {
  const [name, setName] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const submit = async (e: Event) => {
    e.preventDefault();
    if (saving) return;
    if (!account.usernamePattern.test(name)) {
      setError(T.usernameRule);
      return;
    }
    setSaving(true);
    const r = await account.setUsername(name);
    setSaving(false);
    if (!r.ok) {
      setError(r.error);
      return;
    }
    setError(null);
    onSaved();
  };
  return (
    <form class="lm-social-section" onSubmit={submit}>
      <label class="lm-auth-field" for="lm-social-username">{T.usernameLabel}</label>
      <div class="lm-settings-hint">{T.usernameHint}</div>
      <div class="lm-social-username-row">
        <input
          id="lm-social-username"
          class="lm-social-username-input"
          type="text"
          placeholder={T.usernamePlaceholder}
          maxLength={20}
          value={name}
          disabled={saving}
          onInput={(e) => setName((e.target as HTMLInputElement).value)}
        />
        <button type="submit" class="lm-primary-action" disabled={saving}>{saving ? T.saving : T.save}</button>
      </div>
      {error && <div class="lm-auth-error">{error}</div>}
    </form>
  );
}

// One action of a tab: its refusal is shown, and the lists are read again whatever happened.
async function runAction(run: () => Promise<Result>, setError: (e: string | null) => void, reload: () => Promise<void>) {
  setError(null);
  const r = await run();
  if (!r.ok) setError(r.error);
  await reload();
}

interface FriendsTabProps {
  username: string | null;
  friendships: FriendshipView[];
  disabled: boolean;
  error: string | null;
  setError(error: string | null): void;
  account: SocialAccount;
  ask(question: string): Promise<boolean>;
  reload(): Promise<void>;
  onTrade(friend: PlayerSummary): void;
}

function FriendsTab({ username, friendships, disabled, error, setError, account, ask, reload, onTrade }: FriendsTabProps) {
  const [text, setText] = useState("");
  const [results, setResults] = useState<PlayerSummary[]>([]);
  const [searching, setSearching] = useState(false);
  const current = useRef(text);
  const alive = useRef(true);
  useEffect(() => () => { alive.current = false; }, []);

  useEffect(() => {
    current.current = text;
    if (text.trim().length < 2) {
      setResults([]);
      setSearching(false);
      return;
    }
    setSearching(true);
    const timer = setTimeout(async () => {
      const found = await account.searchProfiles(text);
      // An answer for a text that has since changed is dropped.
      if (!alive.current || current.current !== text) return;
      setResults(found);
      setSearching(false);
    }, searchDebounceMs);
    return () => clearTimeout(timer);
  }, [text]);

  const known = new Set(friendships.map((f) => f.friend.userId));
  const incoming = friendships.filter((f) => f.status === "pending" && !f.outgoing);
  const outgoing = friendships.filter((f) => f.status === "pending" && f.outgoing);
  const accepted = friendships.filter((f) => f.status === "accepted");

  const act = (run: () => Promise<Result>) => runAction(run, setError, reload);
  const add = (player: PlayerSummary) => act(async () => {
    const r = await sendFriendRequest(player.userId);
    return r.ok || r.error ? r : { ok: false, error: T.requestFailed };
  });
  const remove = async (f: FriendshipView) => {
    if (await ask(T.askRemove(f.friend.username))) await act(() => deleteFriendship(f.friendshipId));
  };
  const row = (key: string, username: string, actions: preact.ComponentChildren) => (
    <div key={key} class="lm-social-row">
      <div class="lm-social-row-main"><strong>@{username}</strong></div>
      <div class="lm-social-row-actions">{actions}</div>
    </div>
  );

  return (
    <div class="lm-social-body">
      {disabled && <div class="lm-auth-info">{T.needUsername}</div>}
      {username && <p class="lm-social-self">{T.yourUsername} <strong>@{username}</strong></p>}
      <section class="lm-social-section">
        <h3>{T.findPlayers}</h3>
        <SearchField placeholder={T.searchPlaceholder} label={T.findPlayers} value={text} disabled={disabled} onText={setText} />
        {searching && <p>{T.searching}</p>}
        {!searching && text.trim().length >= 2 && results.length === 0 && <p>{T.noPlayers}</p>}
        {results.map((p) => row(p.userId, p.username, known.has(p.userId)
          ? <span class="lm-social-handle">{T.alreadyAdded}</span>
          : <button type="button" class="lm-primary-action" disabled={disabled} onClick={() => add(p)}>{T.addFriend}</button>))}
      </section>
      {error && <div class="lm-auth-error">{error}</div>}
      {incoming.length > 0 && (
        <section class="lm-social-section">
          <h3>{T.incoming}</h3>
          {incoming.map((f) => row(f.friendshipId, f.friend.username, <>
            <button type="button" class="lm-primary-action" onClick={() => act(() => acceptFriendRequest(f.friendshipId))}>Accept</button>
            <button type="button" class="lm-ghost-action" onClick={() => act(() => deleteFriendship(f.friendshipId))}>Decline</button>
          </>))}
        </section>
      )}
      {outgoing.length > 0 && (
        <section class="lm-social-section">
          <h3>{T.pendingInvites}</h3>
          {outgoing.map((f) => row(f.friendshipId, f.friend.username,
            <button type="button" class="lm-ghost-action" onClick={() => act(() => deleteFriendship(f.friendshipId))}>Cancel</button>))}
        </section>
      )}
      <section class="lm-social-section">
        <h3>{T.friendsHeading(accepted.length)}</h3>
        {accepted.length === 0 && <p>{T.noFriends}</p>}
        {accepted.map((f) => row(f.friendshipId, f.friend.username, <>
          <button type="button" class="lm-primary-action" onClick={() => onTrade(f.friend)}>Trade</button>
          <button type="button" class="lm-ghost-action" onClick={() => remove(f)}>Remove</button>
        </>))}
      </section>
    </div>
  );
}

interface TradesTabProps {
  trades: TradeView[];
  error: string | null;
  setError(error: string | null): void;
  reload(): Promise<void>;
  onAccepted(t: TradeView): void;
}

function TradesTab({ trades, error, setError, reload, onAccepted }: TradesTabProps) {
  const active = trades.filter((t) => t.status === "pending");
  const history = trades.filter((t) => t.status !== "pending");
  const answer = (run: () => Promise<Result>) => runAction(run, setError, reload);
  // A trade the procedure could not perform says so, and shows as failed in the history after
  // the reload.
  const accept = (t: TradeView) => answer(async () => {
    const r = await acceptTrade(t.tradeId);
    if (!r.ok) return r;
    if (!r.swapped) return { ok: false, error: T.acceptFailed };
    onAccepted(t);
    return r;
  });
  return (
    <div class="lm-social-body">
      {error && <div class="lm-auth-error">{error}</div>}
      <section class="lm-social-section">
        <h3>{T.activeTrades}</h3>
        {active.length === 0 && <p>{T.noActiveTrades}</p>}
        {active.map((t) => (
          <TradeCard key={t.tradeId} trade={t}>
            {t.outgoing ? (
              <button type="button" class="lm-ghost-action" onClick={() => answer(() => cancelTrade(t.tradeId))}>Cancel</button>
            ) : (
              <>
                {/* An offer that cannot go through is not offered for acceptance. */}
                {!t.problem && <button type="button" class="lm-primary-action" onClick={() => accept(t)}>Accept</button>}
                <button type="button" class="lm-ghost-action" onClick={() => answer(() => rejectTrade(t.tradeId))}>Decline</button>
              </>
            )}
          </TradeCard>
        ))}
      </section>
      {history.length > 0 && (
        <section class="lm-social-section">
          <h3>{T.history}</h3>
          {history.map((t) => <TradeCard key={t.tradeId} trade={t} />)}
        </section>
      )}
    </div>
  );
}

// What stands in a trade's way, by whose creature it is.
function problemText(t: TradeView, other: string | null): string | null {
  if (!t.problem) return null;
  const offered = t.problem === "offerGone" || t.problem === "offerChanged";
  const mine = offered === t.outgoing;
  const entry = offered ? t.fromEntry : t.toEntry;
  return T.problem(t.problem, mine ? "Your" : `@${other ?? ""}'s`, tradeEntryName(entry) || "Pokémon");
}

export function TradeCard({ trade, children }: { trade: TradeView; children?: preact.ComponentChildren }) {
  const other = trade.outgoing ? trade.toUsername : trade.fromUsername;
  const problem = problemText(trade, other);
  const note = trade.status === "failed" ? (problem ? T.failedBecause(problem) : T.failedUnknown) : problem;
  const side = (label: string, entry: TradeView["fromEntry"]) => (
    <div class="lm-social-trade-side">
      <span class="lm-social-handle">{label}</span>
      <EntrySprite entry={entry} />
      <span>{tradeEntryName(entry) || "?"}</span>
    </div>
  );
  return (
    <div class="lm-social-trade">
      <div class="lm-social-trade-header">
        <span><strong>@{other ?? ""}</strong> {trade.outgoing ? "← you" : "→ you"}</span>
        <span class={`lm-trade-status lm-trade-status-${trade.status}`}>{trade.status}</span>
      </div>
      <div class="lm-social-trade-body">
        {side(trade.outgoing ? T.youOffer : T.theyOffer, trade.fromEntry)}
        <span class="lm-social-trade-arrow">↔</span>
        {side(trade.outgoing ? T.youReceive : T.youGive, trade.toEntry)}
      </div>
      {note && <p class="lm-social-trade-note">{note}</p>}
      {children && <div class="lm-social-trade-actions">{children}</div>}
    </div>
  );
}

SocialDialog.displayName = "SocialDialog";
UsernameForm.displayName = "UsernameForm";
FriendsTab.displayName = "FriendsTab";
TradesTab.displayName = "TradesTab";
TradeCard.displayName = "TradeCard";
