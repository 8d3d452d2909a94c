// The page's first question to the native side, asked before the rest of the
// page's code is evaluated: whether a session is stored. The secret store is
// searched while the page's code loads; the root's start-up takes this answer
// instead of asking again.
import { bootstrapSessionCall } from "$lib/commands/client";

export const storedSession = bootstrapSessionCall();

// Every screen is set in the typeface: it is fetched and made ready while the
// rest of the page's code is evaluated and the answer is on its way.
void document.fonts?.load("1em 'Inter Variable'").catch(() => {});

/**
 * How long, from the page's start, the root shows nothing rather than the
 * start-up screen: a screen ready within it (the sign-in screen, or with a
 * stored session the consent screen) is the first one drawn, so the start-up
 * screen is not drawn only to be replaced at once.
 */
const QUICK_ANSWER_MS = 150;

export const startUpPause = new Promise<void>((resolve) => setTimeout(resolve, QUICK_ANSWER_MS));
