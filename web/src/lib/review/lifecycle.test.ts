import { describe, expect, it } from "vitest";
import {
  initialLifecycle,
  isValidated,
  reduceReviewLifecycle,
  type LifecycleEffect,
  type LifecycleEvent,
  type ReviewLifecycle,
} from "./lifecycle";

const S = (changes: Partial<ReviewLifecycle> = {}): ReviewLifecycle => ({
  inputRevision: 2,
  reviewRevision: 3,
  appliedFmfRevision: 2,
  validatedReviewRevision: 3,
  emissionID: null,
  calculation: "current",
  ...changes,
});
const REFUSED = "refused" as const;

describe("reduceReviewLifecycle", () => {
  const cases: [string, ReviewLifecycle, LifecycleEvent, Partial<ReviewLifecycle> | typeof REFUSED, LifecycleEffect[]][] = [
    ["editClinical", S({ emissionID: "e" }), { type: "editClinical" },
      { inputRevision: 3, reviewRevision: 4, validatedReviewRevision: null, emissionID: null, calculation: "pending" },
      [{ type: "scheduleRecalculation", revision: 3 }]],
    ["editTechnical", S({ emissionID: "e" }), { type: "editTechnical" }, { reviewRevision: 4, validatedReviewRevision: null, emissionID: null }, []],
    ["editPathology", S({ emissionID: "e" }), { type: "editPathology" }, { reviewRevision: 4, validatedReviewRevision: null, emissionID: null }, []],
    ["retry after a failure", S({ calculation: "failed", appliedFmfRevision: null, emissionID: "e" }), { type: "retryRecalculation" },
      { appliedFmfRevision: null, validatedReviewRevision: null, emissionID: null, calculation: "pending" },
      [{ type: "scheduleRecalculation", revision: 2 }]],
    ["retry while incomplete", S({ calculation: "incomplete" }), { type: "retryRecalculation" }, REFUSED, []],
    ["retry while current", S(), { type: "retryRecalculation" }, REFUSED, []],
    ["recalculation succeeded", S({ calculation: "pending", appliedFmfRevision: null }), { type: "recalculationSucceeded", revision: 2 },
      { appliedFmfRevision: 2, calculation: "current" }, []],
    ["stale success", S({ calculation: "pending", appliedFmfRevision: null }), { type: "recalculationSucceeded", revision: 1 }, REFUSED, []],
    ["recalculation incomplete", S({ calculation: "pending" }), { type: "recalculationIncomplete", revision: 2 },
      { appliedFmfRevision: null, calculation: "incomplete" }, []],
    ["stale incomplete", S({ calculation: "pending" }), { type: "recalculationIncomplete", revision: 3 }, REFUSED, []],
    ["recalculation failed", S({ calculation: "pending" }), { type: "recalculationFailed", revision: 2 },
      { appliedFmfRevision: null, calculation: "failed" }, []],
    ["stale failure", S({ calculation: "pending" }), { type: "recalculationFailed", revision: 1 }, REFUSED, []],
    ["validation succeeded", S({ validatedReviewRevision: null }), { type: "validationSucceeded", revision: 3 }, { validatedReviewRevision: 3 }, []],
    ["validation of an older review revision", S({ reviewRevision: 4, validatedReviewRevision: null }), { type: "validationSucceeded", revision: 3 }, REFUSED, []],
    ["validation while incomplete", S({ validatedReviewRevision: null, calculation: "incomplete", appliedFmfRevision: null }),
      { type: "validationSucceeded", revision: 3 }, REFUSED, []],
    ["validation with results of an older input", S({ validatedReviewRevision: null, appliedFmfRevision: 1 }),
      { type: "validationSucceeded", revision: 3 }, REFUSED, []],
    ["emission takes the next id", S(), { type: "emissionRequested", nextID: "n" }, { emissionID: "n" }, [{ type: "generateReport", emissionID: "n" }]],
    ["emission keeps the existing id", S({ emissionID: "e" }), { type: "emissionRequested", nextID: "n" }, {}, [{ type: "generateReport", emissionID: "e" }]],
    ["emission with an empty id", S(), { type: "emissionRequested", nextID: "" }, REFUSED, []],
    ["emission before validation", S({ validatedReviewRevision: null }), { type: "emissionRequested", nextID: "n" }, REFUSED, []],
    ["emission failed", S({ emissionID: "e" }), { type: "emissionFailed" }, {}, []],
    ["emission conflict", S({ emissionID: "e" }), { type: "emissionConflict" }, { validatedReviewRevision: null, emissionID: null }, []],
    ["emission rejected", S({ emissionID: "e" }), { type: "emissionRejected" }, { validatedReviewRevision: null }, []],
  ];

  it.each(cases)("%s", (_, state, event, changes, effects) => {
    const frozen = Object.freeze({ ...state });
    const step = reduceReviewLifecycle(frozen, event);
    if (changes === REFUSED) expect(step.state).toBe(frozen);
    else expect(step.state).toEqual({ ...state, ...changes });
    expect(step.effects).toEqual(effects);
  });
});

/** Runs events in turn, returning the final state and every effect. */
function run(state: ReviewLifecycle, events: LifecycleEvent[]) {
  const effects: LifecycleEffect[] = [];
  for (const event of events) {
    const step = reduceReviewLifecycle(state, event);
    state = step.state;
    effects.push(...step.effects);
  }
  return { state, effects };
}

const emissionIDs = (effects: LifecycleEffect[]) =>
  effects.flatMap((effect) => (effect.type === "generateReport" ? [effect.emissionID] : []));

describe("lifecycle sequences", () => {
  const ready = S({ validatedReviewRevision: null });

  it("starts current for a draft with results or without gestational context", () => {
    expect(initialLifecycle({ fmf: null, requiresGestationalContext: false })).toMatchObject({ appliedFmfRevision: 0, calculation: "current" });
    expect(initialLifecycle({ fmf: {}, requiresGestationalContext: true })).toMatchObject({ appliedFmfRevision: 0, calculation: "current" });
    expect(initialLifecycle({ fmf: null, requiresGestationalContext: true })).toEqual({
      inputRevision: 0,
      reviewRevision: 0,
      appliedFmfRevision: null,
      validatedReviewRevision: null,
      emissionID: null,
      calculation: "incomplete",
    });
  });

  it("an answer for the first of two edits leaves the calculation pending", () => {
    const { state } = run(initialLifecycle({ fmf: null, requiresGestationalContext: true }), [
      { type: "editClinical" },
      { type: "editClinical" },
      { type: "recalculationSucceeded", revision: 1 },
    ]);
    expect(state).toMatchObject({ inputRevision: 2, calculation: "pending", appliedFmfRevision: null });
  });

  it("a failed emission is retried with the same id", () => {
    const { effects } = run(ready, [
      { type: "validationSucceeded", revision: 3 },
      { type: "emissionRequested", nextID: "first" },
      { type: "emissionFailed" },
      { type: "validationSucceeded", revision: 3 },
      { type: "emissionRequested", nextID: "second" },
    ]);
    expect(emissionIDs(effects)).toEqual(["first", "first"]);
  });

  it("a rejection keeps the id for the next validated request", () => {
    const { state, effects } = run(ready, [
      { type: "validationSucceeded", revision: 3 },
      { type: "emissionRequested", nextID: "first" },
      { type: "emissionRejected" },
      { type: "emissionRequested", nextID: "refused" },
      { type: "validationSucceeded", revision: 3 },
      { type: "emissionRequested", nextID: "second" },
    ]);
    expect(emissionIDs(effects)).toEqual(["first", "first"]);
    expect(isValidated(state)).toBe(true);
  });

  it.each<[string, LifecycleEvent[]]>([
    ["a conflict", [{ type: "emissionConflict" }]],
    ["an edit", [{ type: "editTechnical" }]],
    ["a clinical edit", [{ type: "editClinical" }, { type: "recalculationSucceeded", revision: 3 }]],
  ])("after %s the next request takes a fresh id", (_, between) => {
    const { state } = run(ready, [{ type: "validationSucceeded", revision: 3 }, { type: "emissionRequested", nextID: "first" }, ...between]);
    const { effects } = run(state, [
      { type: "validationSucceeded", revision: state.reviewRevision },
      { type: "emissionRequested", nextID: "fresh" },
    ]);
    expect(emissionIDs(effects)).toEqual(["fresh"]);
  });
});
