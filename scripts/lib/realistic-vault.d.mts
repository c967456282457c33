import type { VaultDocument } from "../../ui/src/vault/types";

export function realisticVaultDocument(count: number, options?: { seed?: number; boxSize?: number }): VaultDocument;
