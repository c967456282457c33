import { defineConfig } from "vitest/config";

// End-to-end tests drive Debian's Chromium through playwright-core against the built page.
export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // A loaded machine stretches transitions and writes past the default second of polling.
    expect: { poll: { timeout: 5000 } },
  },
});
