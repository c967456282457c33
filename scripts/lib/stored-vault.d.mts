export function parseStoredVault(text: string | null | undefined): any;
export function packedVaultText(doc: unknown): string;
