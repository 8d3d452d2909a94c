// How a screen reads what it shows: one call, its answer kept, its failure as
// a message, and a retry. Stale answers (a newer load started, the screen went
// away) are dropped. An `unauthorized` failure shows nothing here: the command
// client has already handed it to the app root, which signs the physician out
// and takes the screen away.
import { untrack } from "svelte";
import { commandErrorMessage, isCommandError } from "./commands/client";

export type LoadStatus = "loading" | "error" | "ready";

export class Loader<T> {
  /** The last answer received; kept while a new load runs or after it fails. */
  value = $state.raw<T | undefined>(undefined);
  loading = $state(false);
  /** The message of the last failed load, cleared when a load starts. */
  error = $state<string | null>(null);
  #generation = 0;
  readonly #fetch: () => Promise<T>;

  constructor(fetch: () => Promise<T>) {
    this.#fetch = fetch;
  }

  /** For a panel that shows either a spinner, an error or the content. */
  get status(): LoadStatus {
    if (this.value !== undefined) return "ready";
    return this.error === null ? "loading" : "error";
  }

  /** Starts a load (a retry as well); an earlier one still running becomes stale. */
  load = async (): Promise<void> => {
    const generation = ++this.#generation;
    this.loading = true;
    this.error = null;
    try {
      const value = await this.#fetch();
      if (generation === this.#generation) this.value = value;
    } catch (failure) {
      const signedOut = isCommandError(failure) && failure.code === "unauthorized";
      if (generation === this.#generation && !signedOut) this.error = commandErrorMessage(failure);
    } finally {
      if (generation === this.#generation) this.loading = false;
    }
  };

  /** Replaces the value with one the screen got otherwise (the reply of a change); a load still running is dropped. */
  set(value: T): void {
    this.#generation++;
    this.value = value;
    this.loading = false;
    this.error = null;
  }

  /** Drops whatever is still running; nothing changes afterwards. */
  dispose(): void {
    this.#generation++;
  }
}

/** A loader that starts when the component mounts and stops listening when it goes away. */
export function useLoader<T>(fetch: () => Promise<T>): Loader<T> {
  const loader = new Loader(fetch);
  $effect(() => {
    untrack(() => void loader.load());
    return () => loader.dispose();
  });
  return loader;
}
