// The page's first question to the native side, asked before the rest of the
// page's code is evaluated: whether a session is stored. The secret store is
// searched while the page's code loads; the root's start-up takes this answer
// instead of asking again.
import { bootstrapSessionCall } from "$lib/commands/client";
import { answerOrPause } from "$lib/app/first-answer";

export const storedSession = bootstrapSessionCall();

// Every screen is set in the typeface: it is fetched and made ready while the
// rest of the page's code is evaluated and the answer is on its way.
void document.fonts?.load("1em 'Inter Variable'").catch(() => {});

/**
 * How long the root waits for that answer (and, when it holds a session, for
 * what the first signed-in screen needs) before it mounts and shows the
 * start-up screen: what arrives within it is the first screen drawn, so the
 * start-up screen is not drawn only to be replaced at once.
 */
const QUICK_ANSWER_MS = 150;

const pauseEnds = new Promise<void>((resolve) => setTimeout(resolve, QUICK_ANSWER_MS));

/** Settles when `ready` settles or that wait, counted from here, has passed. */
export const readyOrPaused = (ready: Promise<unknown>): Promise<void> => answerOrPause(ready, pauseEnds);
