// The backend project this build talks to: its https address and publishable client key, set
// at build time (scripts/build-ui.sh). Without both the application works on the device alone.
const url = (import.meta.env.VITE_LUMIVARRENT_SUPABASE_URL ?? "").trim();
const key = (import.meta.env.VITE_LUMIVARRENT_SUPABASE_KEY ?? "").trim();

export const backendConfig: { url: string; key: string } | null = url && key ? { url, key } : null;
