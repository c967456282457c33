// Opens the built interface in Chromium, served with the host's content-security policy and
// with the host stub standing in for the desktop host.
import { existsSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, expect } from "vitest";
import { launchBrowser, serveDir, type ServedDir } from "./browser";
import { appCsp, installHostStub, type DialogAnswer, type HostStub, type StubFile } from "./host-stub.js";

const here = dirname(fileURLToPath(import.meta.url));
export const distDir = resolve(here, "../dist");
export const fixturesDir = process.env.LUMI_FIXTURES ?? resolve(here, "../../../shared/fixtures/real");
export const fixture = (rel: string) => resolve(fixturesDir, rel);
export const haveFixture = (rel: string) => existsSync(fixture(rel));

export interface AppHarness {
  browser: Browser;
  served: ServedDir;
  close(): Promise<void>;
}

// A build of the page for a test backend comes from its own folder, under a policy that allows it.
export async function startHarness(build: { dist: string; csp: string } = { dist: distDir, csp: appCsp }): Promise<AppHarness> {
  if (!existsSync(resolve(build.dist, "index.html"))) throw new Error(`${build.dist} is missing: build the interface first (make ui)`);
  const served = await serveDir(build.dist, { headers: { "content-security-policy": build.csp } });
  const browser = await launchBrowser();
  return {
    browser,
    served,
    async close() {
      await browser.close();
      await served.close();
    },
  };
}

// One harness for a whole test file, started before its first test and closed after its last.
export function fileHarness(): () => AppHarness {
  let h: AppHarness | undefined;
  beforeAll(async () => {
    h = await startHarness();
  });
  afterAll(async () => {
    await h?.close();
  });
  return () => h!;
}

export interface AppPage {
  context: BrowserContext;
  page: Page;
  stub: HostStub;
  errors: string[];
  cspViolations: string[];
}

// One fresh profile per call; the same context keeps local storage across reloads.
export async function openApp(
  h: AppHarness,
  config: {
    files?: Record<string, StubFile>; dialog?: DialogAnswer[]; colorScheme?: "light" | "dark";
    // The window's size (1440 × 1000 unless given) and the player's motion preference.
    viewport?: { width: number; height: number }; reducedMotion?: "reduce" | "no-preference";
    // Runs before the page first loads (seeding its storage, for example).
    prepare?: (page: Page) => Promise<unknown>;
    // A profile opened before: the page starts again on its storage, as after a restart.
    context?: BrowserContext;
  } = {},
): Promise<AppPage> {
  const context = config.context ?? await h.browser.newContext({
    viewport: config.viewport ?? { width: 1440, height: 1000 },
    colorScheme: config.colorScheme ?? "light",
    reducedMotion: config.reducedMotion ?? "no-preference",
  });
  const page = await context.newPage();
  const errors: string[] = [];
  const cspViolations: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("console", (m) => {
    if (m.type() === "error" && /Content Security Policy/i.test(m.text())) cspViolations.push(m.text());
  });
  await config.prepare?.(page);
  const stub = await installHostStub(page, { files: config.files, dialog: config.dialog });
  await page.goto(h.served.url);
  await page.waitForSelector(".lm-shell");
  return { context, page, stub, errors, cspViolations };
}

// The pages a test file opens; after each test every one must have run clean, and is closed.
export function trackPages(): AppPage[] {
  const open: AppPage[] = [];
  afterEach(async () => {
    for (const a of open.splice(0)) {
      expect(a.errors, "uncaught page errors").toEqual([]);
      expect(a.cspViolations, "content-security policy violations").toEqual([]);
      await a.context.close();
    }
  });
  return open;
}
