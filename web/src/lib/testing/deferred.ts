/** A promise the test settles when it wants, to stand for a reply still on its way. */
export type Deferred<T> = { promise: Promise<T>; resolve(value: T): void; reject(error: unknown): void };

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every reply already settled reach its handlers. */
export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
