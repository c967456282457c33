// Settings' sign-out: it shows at once that it works and takes no second press meanwhile, gives
// what this device has not sent a moment to go out (a service that answers takes it in far
// less), asks about what is still unsent without waiting longer for the service (the device
// knows), and then ends the session here, which needs no answer from the service.
import { useCallback, useRef, useState } from "preact/hooks";
import type { ShowToast } from "../common/types";
import { signOutUser } from "./account";
import { accountRowTexts } from "./AccountRows";
import { flushSync, hasUnsentChanges } from "./sync";

// How long a sign-out waits for the pending changes to go out before it asks about them.
export const signOutGraceMs = 500;

export function useSignOut(ask: (question: string) => Promise<boolean>, showToast: ShowToast): { signingOut: boolean; signOut: () => Promise<void> } {
  const [signingOut, setSigningOut] = useState(false);
  const busy = useRef(false);
  const signOut = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    setSigningOut(true);
    try {
      if (hasUnsentChanges()) await Promise.race([flushSync(), new Promise((r) => setTimeout(r, signOutGraceMs))]);
      // What is still unsent stays for this account's next sign-in here.
      if (hasUnsentChanges() && !(await ask(accountRowTexts.askSignOutUnsent))) return;
      const r = await signOutUser();
      showToast(r.error ? { kind: "duplicate", message: `Could not sign out: ${r.error}` } : { kind: "info", message: accountRowTexts.signedOut });
    } finally {
      busy.current = false;
      setSigningOut(false);
    }
  }, [ask, showToast]);
  return { signingOut, signOut };
}
