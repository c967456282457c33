// The App's friends-and-trades state: the dialogs' flags, the accepted friends and the number of
// offers waiting, kept current by a poll while signed in, and the vault's pull after a swap.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import type { Session } from "../cloud/account";
import { followCloud, hasUnsettledTrades, pullAfterTrade, syncingUser } from "../cloud/sync";
import type { ShowToast } from "../common/types";
import { countPendingTrades, incomingOffers, listFriendships, type FriendshipView, type PlayerSummary, type TradeView } from "./data";
import { socialTexts as T } from "./texts";

export const pollIntervalMs = 60_000;

export interface SocialState {
  friendsOpen: boolean;
  openFriends(): void;
  closeFriends(): void;
  tradeFromEntryId: string | null;
  tradeFriend: PlayerSummary | null;
  friends: PlayerSummary[];
  pendingTradeCount: number;
  // Bumped when the open social dialog should read its lists again (the poll came round).
  socialListsEpoch: number;
  // What the open social dialog has read: the friends and the count follow it.
  socialListsLoaded(friendships: FriendshipView[], trades: TradeView[]): void;
  // The dialog's last reading, shown at its next opening should that reading fail.
  lastLists: { friendships: FriendshipView[]; trades: TradeView[] } | null;
  refreshFriends(): Promise<void>;
  offerEntry(entryId: string): void;
  proposeWith(friend: PlayerSummary): void;
  closeProposal(): void;
  offerSent(): void;
  tradeAccepted(): Promise<void>;
}

const acceptedFriends = (list: FriendshipView[]) => list.filter((f) => f.status === "accepted").map((f) => f.friend);

export function useSocial(session: Session | null, showToast: ShowToast, reloadVault: () => unknown): SocialState {
  const [friendsOpen, setFriendsOpen] = useState(false);
  const [tradeFromEntryId, setTradeFromEntryId] = useState<string | null>(null);
  const [tradeFriend, setTradeFriend] = useState<PlayerSummary | null>(null);
  const [friends, setFriends] = useState<PlayerSummary[]>([]);
  const [pendingTradeCount, setPendingTradeCount] = useState(0);
  const [socialListsEpoch, setSocialListsEpoch] = useState(0);
  const lastLists = useRef<SocialState["lastLists"]>(null);
  // While the social dialog is open its lists are the one reading of the friends and offers, so
  // the sidebar's badge never differs from the dialog's count.
  const dialogOpen = useRef(false);
  const userId = session?.user?.id ?? null;
  const user = useRef(userId);
  user.current = userId;
  const pulling = useRef(false);

  // The pull that brings a swap into the vault: the received entry arrives, the given one leaves.
  const pull = useCallback(async (me: string) => {
    pulling.current = true;
    try {
      const r = await pullAfterTrade(me);
      if (user.current !== me) return;
      reloadVault();
      showToast({ kind: "info", message: r.ok ? T.tradeComplete : T.tradeRefreshFailed });
      return r.ok;
    } finally {
      pulling.current = false;
    }
  }, [showToast, reloadVault]);

  // A trade completed elsewhere (the other side accepted, or another device of this user did):
  // every completed trade since the newest this device has settled is brought in by a pull.
  const settleTrades = useCallback(async (me: string) => {
    if (pulling.current || syncingUser() !== me) return;
    const unsettled = await hasUnsettledTrades(me);
    if (!unsettled || user.current !== me || syncingUser() !== me || pulling.current) return;
    await pull(me);
  }, [pull]);

  const refreshFriends = useCallback(async () => {
    const me = user.current;
    if (!me) {
      setFriends([]);
      setPendingTradeCount(0);
      return;
    }
    if (dialogOpen.current) {
      setSocialListsEpoch((n) => n + 1);
    } else {
      // A reading that fails keeps the friends and the badge as last read.
      const read = await Promise.all([listFriendships(), countPendingTrades()]).catch(() => null);
      if (user.current !== me) return;
      if (read) {
        setFriends(acceptedFriends(read[0]));
        setPendingTradeCount(read[1]);
      }
    }
    await settleTrades(me);
    // The vault follows what the account's other devices did.
    if (user.current === me) await followCloud(me);
  }, [settleTrades]);

  // Restarted on every session report (sign-in, sign-out, a refreshed token).
  useEffect(() => {
    if (!session?.user?.id) {
      setFriends([]);
      setPendingTradeCount(0);
      setFriendsOpen(false);
      dialogOpen.current = false;
      lastLists.current = null;
      setTradeFromEntryId(null);
      setTradeFriend(null);
      return;
    }
    void refreshFriends();
    const timer = setInterval(() => void refreshFriends(), pollIntervalMs);
    return () => clearInterval(timer);
  }, [session, refreshFriends]);

  return {
    friendsOpen,
    openFriends: () => {
      dialogOpen.current = true;
      setFriendsOpen(true);
    },
    closeFriends: () => {
      dialogOpen.current = false;
      setFriendsOpen(false);
      void refreshFriends();
    },
    socialListsEpoch,
    lastLists: lastLists.current,
    socialListsLoaded: (friendships, trades) => {
      if (!dialogOpen.current || !user.current) return;
      lastLists.current = { friendships, trades };
      setFriends(acceptedFriends(friendships));
      setPendingTradeCount(incomingOffers(trades));
    },
    tradeFromEntryId,
    tradeFriend,
    friends,
    pendingTradeCount,
    refreshFriends,
    offerEntry: (entryId) => setTradeFromEntryId(entryId),
    proposeWith: (friend) => {
      setTradeFriend(friend);
      setTradeFromEntryId(null);
      showToast({ kind: "info", message: T.pickToOffer(friend.username) });
    },
    closeProposal: () => {
      setTradeFromEntryId(null);
      setTradeFriend(null);
    },
    offerSent: () => {
      showToast({ kind: "info", message: T.offerSent });
      void refreshFriends();
    },
    tradeAccepted: async () => {
      const me = user.current;
      if (!me) return;
      await pull(me);
      void refreshFriends();
    },
  };
}
