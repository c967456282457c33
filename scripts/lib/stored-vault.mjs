// The vault document a stored text holds, in either form the app writes: its compact JSON, or
// "zlib:" and the base64 of a zlib stream of that JSON, opened here with the platform's own
// inflate. Null for no text.
import { deflateSync, inflateSync } from "node:zlib";

export function parseStoredVault(text) {
  if (text === null || text === undefined) return null;
  const json = text.startsWith("zlib:") ? inflateSync(Buffer.from(text.slice(5), "base64")).toString("utf8") : text;
  return JSON.parse(json);
}

// The packed text of a document, as the app stores it; written here by the platform's zlib.
export function packedVaultText(doc) {
  return "zlib:" + deflateSync(Buffer.from(JSON.stringify(doc))).toString("base64");
}
