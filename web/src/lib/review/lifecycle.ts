// The review lifecycle: which input revision the service's calculation
// belongs to, which review revision was validated, and the emission id that
// makes a repeated emission idempotent. Answers for an older revision are
// refused here, so a late reply can never overwrite newer work.

export type CalculationState = "pending" | "current" | "incomplete" | "failed";

export type ReviewLifecycle = {
  inputRevision: number;
  reviewRevision: number;
  appliedFmfRevision: number | null;
  validatedReviewRevision: number | null;
  emissionID: string | null;
  calculation: CalculationState;
};

export type LifecycleEvent =
  | { type: "editClinical" }
  | { type: "editTechnical" }
  | { type: "editPathology" }
  | { type: "retryRecalculation" }
  | { type: "recalculationSucceeded"; revision: number }
  | { type: "recalculationIncomplete"; revision: number }
  | { type: "recalculationFailed"; revision: number }
  | { type: "validationSucceeded"; revision: number }
  | { type: "emissionRequested"; nextID: string }
  | { type: "emissionFailed" }
  | { type: "emissionConflict" }
  | { type: "emissionRejected" };

export type LifecycleEffect =
  | { type: "scheduleRecalculation"; revision: number }
  | { type: "generateReport"; emissionID: string };

export type LifecycleStep = { state: ReviewLifecycle; effects: LifecycleEffect[] };

/** A draft that already has results, or whose kind needs no gestational context, starts current. */
export function initialLifecycle(draft: { fmf: unknown; requiresGestationalContext: boolean }): ReviewLifecycle {
  const current = (typeof draft.fmf === "object" && draft.fmf !== null) || !draft.requiresGestationalContext;
  return {
    inputRevision: 0,
    reviewRevision: 0,
    appliedFmfRevision: current ? 0 : null,
    validatedReviewRevision: null,
    emissionID: null,
    calculation: current ? "current" : "incomplete",
  };
}

export function isCalculationCurrent(state: ReviewLifecycle): boolean {
  return state.calculation === "current" && state.appliedFmfRevision === state.inputRevision;
}

export function isValidated(state: ReviewLifecycle): boolean {
  return isCalculationCurrent(state) && state.validatedReviewRevision === state.reviewRevision;
}

const refused = (state: ReviewLifecycle): LifecycleStep => ({ state, effects: [] });
const next = (state: ReviewLifecycle, changes: Partial<ReviewLifecycle>, effects: LifecycleEffect[] = []): LifecycleStep => ({
  state: { ...state, ...changes },
  effects,
});

/** Any change a validation depends on invalidates it and drops the emission id. */
function reviewEdited(state: ReviewLifecycle): Partial<ReviewLifecycle> {
  return { reviewRevision: state.reviewRevision + 1, validatedReviewRevision: null, emissionID: null };
}

export function reduceReviewLifecycle(state: ReviewLifecycle, event: LifecycleEvent): LifecycleStep {
  switch (event.type) {
    case "editClinical": {
      const inputRevision = state.inputRevision + 1;
      return next(state, { ...reviewEdited(state), inputRevision, calculation: "pending" }, [
        { type: "scheduleRecalculation", revision: inputRevision },
      ]);
    }
    case "editTechnical":
    case "editPathology":
      return next(state, reviewEdited(state));
    case "retryRecalculation":
      if (state.calculation !== "failed") return refused(state);
      return next(
        state,
        { appliedFmfRevision: null, validatedReviewRevision: null, emissionID: null, calculation: "pending" },
        [{ type: "scheduleRecalculation", revision: state.inputRevision }],
      );
    case "recalculationSucceeded":
      if (event.revision !== state.inputRevision) return refused(state);
      return next(state, { appliedFmfRevision: event.revision, calculation: "current" });
    case "recalculationIncomplete":
      if (event.revision !== state.inputRevision) return refused(state);
      return next(state, { appliedFmfRevision: null, calculation: "incomplete" });
    case "recalculationFailed":
      if (event.revision !== state.inputRevision) return refused(state);
      return next(state, { appliedFmfRevision: null, calculation: "failed" });
    case "validationSucceeded":
      if (event.revision !== state.reviewRevision || !isCalculationCurrent(state)) return refused(state);
      return next(state, { validatedReviewRevision: event.revision });
    case "emissionRequested": {
      if (!isValidated(state) || typeof event.nextID !== "string" || event.nextID === "") return refused(state);
      const emissionID = state.emissionID ?? event.nextID;
      return next(state, { emissionID }, [{ type: "generateReport", emissionID }]);
    }
    case "emissionFailed":
      return next(state, {});
    case "emissionConflict":
      return next(state, { validatedReviewRevision: null, emissionID: null });
    case "emissionRejected":
      return next(state, { validatedReviewRevision: null });
    default:
      return refused(state);
  }
}
