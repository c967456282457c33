// How a request that never reached the service reads to a player. The browsers' own texts for it
// ("TypeError: Failed to fetch", "TypeError: Load failed", "NetworkError when attempting to fetch
// resource.") say nothing to a player; every other failure is the service's own message, shown
// as it comes.
export const networkTexts = {
  // Where the request is tried again by itself (the sync, the poll).
  unreachable: "Can't reach the server — will retry",
  // Where the player asked for it and asks again.
  unreachableTryAgain: "Can't reach the server — check your connection and try again.",
};

// A request the service took and did not answer within its deadline: to the player the same as
// a service that cannot be reached. Named as a timeout and coded as an abort, so that the client
// library neither retries it nor takes it for something else.
export const noAnswerInTime = "The server did not answer in time.";
export class NoAnswerInTime extends Error {
  override readonly name = "TimeoutError";
  readonly code = "ABORT_ERR";
  constructor() {
    super(noAnswerInTime);
  }
}

// The texts browsers and the client library give a fetch that got no answer at all.
const noAnswer = new RegExp(
  "^(?:(?:TypeError|FetchError|TimeoutError|AuthRetryableFetchError|Error):\\s*)?(?:" + [
    noAnswerInTime.replace(/[.]/g, "\\.?"),
    "Failed to fetch", "Load failed", "NetworkError when attempting to fetch resource\\.?", "fetch failed",
    "Network request failed", "The network connection was lost\\.?", "The Internet connection appears to be offline\\.?",
    "Could not connect to the server\\.?", "A server with the specified hostname could not be found\\.?", "Could not connect\\b.*",
  ].join("|") + ")$",
  "i",
);

// Status 0 is what the client library answers when fetch itself threw; with a TypeError that is
// always the network (an unreachable host, a refused connection, a blocked address).
export function isUnreachable(message: string | null | undefined, status?: number): boolean {
  const text = (message ?? "").trim();
  return noAnswer.test(text) || (status === 0 && /^(?:TypeError|FetchError|TimeoutError)\b/.test(text));
}

// A failure of something that is retried by itself.
export function failureText(message: string, status?: number): string {
  return isUnreachable(message, status) ? networkTexts.unreachable : message;
}

// A failure of something the player asked for.
export function actionFailureText(message: string, status?: number): string {
  return isUnreachable(message, status) ? networkTexts.unreachableTryAgain : message;
}
