// Settings' sign-out: it shows at once that it works and takes no second press meanwhile, asks
// about what this device has not sent without waiting for the service (the device knows), and
// then ends the session here, which needs no answer from the service.
import { useCallback, useRef, useState } from "preact/hooks";
import type { ShowToast } from "../common/types";
import { signOutUser } from "./account";
import { accountRowTexts } from "./AccountRows";
import { hasUnsentChanges } from "./sync";

export function useSignOut(ask: (question: string) => Promise<boolean>, showToast: ShowToast): { signingOut: boolean; signOut: () => Promise<void> } {
  const [signingOut, setSigningOut] = useState(false);
  const busy = useRef(false);
  const signOut = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    setSigningOut(true);
    try {
      // What is unsent stays for this account's next sign-in here.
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
