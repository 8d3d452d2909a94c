/** Settles when `answer` settles, whatever it holds, or when `pauseEnds` does, whichever comes first; never rejects. */
export function answerOrPause(answer: Promise<unknown>, pauseEnds: Promise<void>): Promise<void> {
  return Promise.race([answer.then(noop, noop), pauseEnds]);
}

/** The first load's two answers, asked ahead, each as it settled. */
export type FirstLoad<P, C> = { profile: PromiseSettledResult<P>; catalog: PromiseSettledResult<C> };

export type FirstLoadQuestions<P, C> = {
  getMe: () => Promise<P>;
  getReportSchema: () => Promise<C>;
  /** Fetches the signed-in screens' code. */
  screens: () => Promise<unknown>;
};

/**
 * Once the start-up answer says a session is held, the first load's two
 * questions go out at once and the signed-in screens' code is fetched beside
 * them, rather than after the root has mounted. `answers` holds how each
 * question settled, or null when no session is held. `ready` settles once
 * nothing more is awaited for the first screen. Neither ever rejects.
 */
export function askFirstLoad<P, C>(
  storedSession: Promise<{ status: string; session?: unknown }>,
  questions: FirstLoadQuestions<P, C>,
): { answers: Promise<FirstLoad<P, C> | null>; ready: Promise<void> } {
  const held = storedSession.then(
    (reply) => reply.status === "authenticated" && Boolean(reply.session),
    () => false,
  );
  const answers = held.then((yes) =>
    yes
      ? Promise.allSettled([questions.getMe(), questions.getReportSchema()]).then(([profile, catalog]) => ({
          profile,
          catalog,
        }))
      : null,
  );
  const screens = held.then((yes) => (yes ? questions.screens().then(noop, noop) : undefined));
  return { answers, ready: Promise.all([answers, screens]).then(noop) };
}

/**
 * The answer asked ahead, when there is one: its value, or its failure again.
 * An `unauthorized` failure is asked again instead, so that it reaches the
 * handler that signs the physician out, which may not have been in place yet.
 */
export async function takeAhead<T>(
  ahead: Promise<PromiseSettledResult<T> | undefined> | undefined,
  ask: () => Promise<T>,
  isUnauthorized: (failure: unknown) => boolean,
): Promise<T> {
  const settled = await ahead;
  if (!settled) return ask();
  if (settled.status === "fulfilled") return settled.value;
  if (isUnauthorized(settled.reason)) return ask();
  throw settled.reason;
}

function noop(): void {}
