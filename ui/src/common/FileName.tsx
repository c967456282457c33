// A file's name that wraps where its words meet ("pokemon_ / firered.sav", "crystal__ /
// 200920251430.sav"), never inside one: a break after each run of "_" or "-" and before the
// extension's dot. The text itself stays the name as it is.
import { Fragment } from "preact";

export function fileNameParts(name: string): string[] {
  return name.split(/(?<=[_-])(?=[^_-])|(?=\.[^.]*$)(?<=.)/);
}

export function FileName({ name }: { name: string }) {
  return <>{fileNameParts(name).map((part, i) => <Fragment key={i}>{i > 0 && <wbr />}{part}</Fragment>)}</>;
}

FileName.displayName = "FileName";
