// The texts of friends and trades.
import type { VaultEntry } from "../vault/types";
import type { TradeProblem } from "./data";

export const socialTexts = {
  kicker: "Social",
  title: "Friends & Trades",
  loadFailed: "Failed to load social data.",
  loading: "Loading…",
  friendsTab: "Friends",
  tradesTab: "Trades",
  usernameLabel: "Pick a username",
  usernameHint: "Friends will find you by this. Letters, numbers, underscore — 3 to 20 chars.",
  usernamePlaceholder: "your_handle",
  usernameRule: "3-20 letters, numbers, or underscores.",
  save: "Save",
  saving: "Saving…",
  needUsername: "Set a username above before sending or receiving friend requests.",
  findPlayers: "Find players",
  searchPlaceholder: "Search by username (min 2 letters)",
  searching: "Searching…",
  noPlayers: "No players found.",
  alreadyAdded: "Already added",
  addFriend: "Add Friend",
  requestFailed: "Failed to send request.",
  incoming: "Incoming requests",
  pendingInvites: "Pending invites",
  friendsHeading: (n: number) => `Friends (${n})`,
  noFriends: "No friends yet — search for someone above.",
  askRemove: (username: string) => `Remove @${username} from your friends list?`,
  activeTrades: "Active trades",
  noActiveTrades: "No active trades.",
  history: "History",
  // The creature an offer names is not there any more, or not as it was offered.
  problem: (problem: TradeProblem, whose: string, name: string) =>
    problem === "offerGone" || problem === "askedGone"
      ? `${whose} ${name} is no longer available.`
      : `${whose} ${name} has changed since the offer.`,
  failedBecause: (why: string) => `Not traded: ${why}`,
  failedUnknown: "Not traded: a Pokémon in it had left its vault or changed, or the friendship had ended.",
  acceptFailed: "That trade could not go through: a Pokémon in it had left its vault or changed, or the friendship had ended.",
  yourUsername: "Friends find you as",
  tradeKicker: "Trade",
  proposeTitle: "Propose a trade",
  to: "To",
  noFriendsToTrade: "Add a friend before you can trade.",
  theirPokemon: "Their Pokémon",
  filterPlaceholder: "Filter by name or species",
  loadingVault: "Loading their vault…",
  emptyVault: "Their vault is empty.",
  noMatch: "No Pokémon match that filter.",
  summary: "Summary",
  youOffer: "You offer",
  theyOffer: "They offer",
  youReceive: "You receive",
  youGive: "You give",
  sendOffer: (username: string) => `Send offer to @${username}`,
  sending: "Sending…",
  sendFailed: "Failed to send trade.",
  // Sidebar and toasts.
  navLabel: "Friends",
  navTooltip: (count: number) => (count > 0 ? `${count} trade offer${count === 1 ? "" : "s"} waiting` : "Friends and trades"),
  tradeAction: "Trade…",
  tradeActionTooltip: "Propose a trade with a friend",
  pickToOffer: (username: string) => `Pick a Pokémon from your vault to offer @${username}.`,
  offerSent: "Trade offer sent.",
  tradeComplete: "Trade complete — vault updated.",
  tradeRefreshFailed: "Trade accepted, but cloud refresh failed.",
};

// The name a trade shows for an entry: its display name, else its nickname.
export function tradeEntryName(entry: Pick<VaultEntry, "displayName" | "nickname"> | null | undefined): string {
  return entry?.displayName || entry?.nickname || "";
}
