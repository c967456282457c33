import { useState } from "preact/hooks";
import type { JSX } from "preact";
import { statBarWidth } from "./cards";

type ImgProps = Omit<JSX.ImgHTMLAttributes<HTMLImageElement>, "src"> & { src: string; fallbackSrc?: string };

// A creature image that falls back once (a missing shiny sprite shows the normal one). The
// source drawn is derived from this render's props, never left over from an earlier creature.
export function SpriteImage({ src, fallbackSrc, ...rest }: ImgProps) {
  const [failed, setFailed] = useState<string | undefined>(undefined);
  const shown = failed === src && fallbackSrc ? fallbackSrc : src;
  const onError = () => {
    if (fallbackSrc && shown !== fallbackSrc) setFailed(src);
  };
  return <img {...rest} src={shown} onError={onError} />;
}

export function StatBarRow({ label, value }: { label: string; value: unknown }) {
  if (typeof value !== "number" || !Number.isFinite(value)) return null;
  return (
    <div class="lm-info-row lm-info-row-stacked">
      <div class="lm-stat-head"><span>{label}</span><strong>{value}</strong></div>
      <div class="lm-stat-bar"><div class="lm-stat-bar-fill" style={{ width: `${statBarWidth(value)}%` }} /></div>
    </div>
  );
}

export function EmptyBall({ large }: { large?: boolean }) {
  return <div class={large ? "lm-empty-ball lm-empty-ball-large" : "lm-empty-ball"} aria-hidden="true" />;
}
