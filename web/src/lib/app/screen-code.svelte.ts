// The code of a whole-page screen that is a file of its own, fetched when the
// root first needs it and kept for the page's life.
import type { CodeState } from "./routes";

export class ScreenCode<T> {
  module = $state.raw<T | null>(null);
  failed = $state(false);
  #loading = false;
  readonly #fetch: () => Promise<T>;

  constructor(fetch: () => Promise<T>) {
    this.#fetch = fetch;
  }

  get state(): CodeState {
    if (this.module) return "ready";
    return this.failed ? "failed" : "loading";
  }

  /** Starts the fetch unless it has arrived or is on its way; after a failure, tries again. */
  load = (): void => {
    if (this.module || this.#loading) return;
    this.#loading = true;
    this.failed = false;
    this.#fetch().then(
      (module) => {
        this.#loading = false;
        this.module = module;
      },
      () => {
        this.#loading = false;
        this.failed = true;
      },
    );
  };
}
