/** Settles when `answer` settles, whatever it holds, or after `ms`, whichever comes first; never rejects. */
export function answerOrPause(answer: Promise<unknown>, ms: number): Promise<void> {
  const settled = answer.then(
    () => undefined,
    () => undefined,
  );
  return Promise.race([settled, new Promise<void>((resolve) => setTimeout(resolve, ms))]);
}
