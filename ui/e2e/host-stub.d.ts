import type { Page } from "playwright-core";

export const appCsp: string;
export const eventPrefix: string;
export type StubFile = { file?: string; size?: number; error?: string; statError?: string };
export type DialogAnswer = string | null | { error: string };
export interface HostStub {
  setDialog(answers: DialogAnswer[]): void;
  addFiles(files: Record<string, StubFile>): void;
}
export function installHostStub(
  page: Page,
  config?: { files?: Record<string, StubFile>; dialog?: DialogAnswer[] },
): Promise<HostStub>;
export function emitDrag(page: Page, name: string, payload?: unknown): Promise<number>;
