// After the page's process ended, the desktop host loads the page again with this fragment. The
// page then says once why it was reloaded and takes the fragment off its address, so that a
// later reload says nothing.
export const reloadedFragment = "#reloaded";

export const reloadedTexts = {
  notice: "The window had to be reloaded. Your vault is as it was last stored.",
  dismiss: "OK",
};

export function takeReloadedNotice(loc: Pick<Location, "hash" | "pathname" | "search"> = location, hist: Pick<History, "state" | "replaceState"> = history): boolean {
  if (loc.hash !== reloadedFragment) return false;
  hist.replaceState(hist.state, "", loc.pathname + loc.search);
  return true;
}
