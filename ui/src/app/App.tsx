import { coreVersion } from "../core";

// Placeholder until the interface lands.
export function App() {
  return (
    <main class="lm-placeholder" data-core-version={coreVersion()}>
      <h1>Lumivarrent</h1>
      <p>The interface is on its way.</p>
    </main>
  );
}
