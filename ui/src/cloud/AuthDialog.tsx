// The sign-in dialog: sign in, create an account, or ask for a password-reset e-mail.
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { Modal } from "../common/Modal";
import { sendPasswordReset, signInWithEmail, signUpWithEmail, type AuthMode } from "./account";

export const authTexts = {
  titles: { signin: "Sign in", signup: "Create account", forgot: "Reset password" } as Record<AuthMode, string>,
  submit: { signin: "Sign in", signup: "Create account", forgot: "Send reset link" } as Record<AuthMode, string>,
  created: "Account created! Check your email if confirmation is required, then sign in.",
  resetSent: "Password reset link sent — check your email.",
  foot: "You can use Lumivarrent without an account — sign up to enable cloud sync, trading, and friends.",
  signedIn: "Signed in. Syncing your vault…",
};

export interface AuthDialogProps {
  initialMode?: AuthMode;
  onClose: () => void;
  onAuthenticated: () => void;
}

export function AuthDialog({ initialMode = "signin", onClose, onAuthenticated }: AuthDialogProps) {
  const [mode, setMode] = useState<AuthMode>(initialMode);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [working, setWorking] = useState(false);
  const emailInput = useRef<HTMLInputElement>(null);
  // The link that changed the form is gone with it: the e-mail field takes the focus, so that
  // Enter sends the new form, also when it is pressed before the next frame. The opening focus
  // is the dialog's own.
  const shownMode = useRef(mode);
  useLayoutEffect(() => {
    if (shownMode.current === mode) return;
    shownMode.current = mode;
    emailInput.current?.focus();
  }, [mode]);

  const switchTo = (next: AuthMode) => {
    setMode(next);
    setError(null);
    setInfo(null);
  };

  const submit = async (e: Event) => {
    e.preventDefault();
    if (working) return;
    setError(null);
    setInfo(null);
    setWorking(true);
    try {
      if (mode === "signup") {
        const r = await signUpWithEmail(email, password);
        if (r.error) setError(r.error);
        else if (r.signedIn) {
          // No confirmation asked: the new account is signed in, as after a sign-in.
          onAuthenticated();
          onClose();
        } else {
          setInfo(authTexts.created);
          setMode("signin");
        }
      } else if (mode === "signin") {
        const r = await signInWithEmail(email, password);
        if (r.error) setError(r.error);
        else {
          onAuthenticated();
          onClose();
        }
      } else {
        const r = await sendPasswordReset(email);
        if (r.error) setError(r.error);
        else setInfo(authTexts.resetSent);
      }
    } finally {
      setWorking(false);
    }
  };

  return (
    <Modal kicker="Account" title={authTexts.titles[mode]} cls="lm-modal-auth" onClose={onClose} focus={emailInput}>
      {/* A submit the browser refuses (a short password, a malformed address) is a submit too:
          the texts of the one before it go. */}
      <form class="lm-auth-form" onSubmit={submit} onInvalidCapture={() => { setError(null); setInfo(null); }}>
        <label class="lm-auth-field">
          Email
          <input
            ref={emailInput}
            type="email"
            name="email"
            required
            autoComplete="email"
            value={email}
            disabled={working}
            onInput={(e) => setEmail((e.currentTarget as HTMLInputElement).value)}
          />
        </label>
        {mode !== "forgot" && (
          <label class="lm-auth-field">
            Password
            <input
              type="password"
              name="password"
              required
              minLength={8}
              autoComplete={mode === "signin" ? "current-password" : "new-password"}
              value={password}
              disabled={working}
              onInput={(e) => setPassword((e.currentTarget as HTMLInputElement).value)}
            />
          </label>
        )}
        {error && <div class="lm-auth-error" role="alert">{error}</div>}
        {info && <div class="lm-auth-info" role="status">{info}</div>}
        <button type="submit" class="lm-primary-action lm-auth-submit" disabled={working}>
          {working ? "Working…" : authTexts.submit[mode]}
        </button>
      </form>
      <div class="lm-auth-switch">
        {mode === "signin" && (
          <>
            <button type="button" class="lm-link-btn" onClick={() => switchTo("signup")}>Don't have an account? Create one</button>
            <button type="button" class="lm-link-btn" onClick={() => switchTo("forgot")}>Forgot password?</button>
          </>
        )}
        {mode === "signup" && (
          <button type="button" class="lm-link-btn" onClick={() => switchTo("signin")}>Already have an account? Sign in</button>
        )}
        {mode === "forgot" && (
          <button type="button" class="lm-link-btn" onClick={() => switchTo("signin")}>Back to sign in</button>
        )}
      </div>
      <p class="lm-settings-hint lm-auth-foot">{authTexts.foot}</p>
    </Modal>
  );
}

AuthDialog.displayName = "AuthDialog";
