export function parseStoredVault(text: string | null | undefined): any;
