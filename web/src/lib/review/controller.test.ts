import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ReviewController, type ReviewServices, type ReviewSnapshot } from "./controller";
import { buildDraft, placeholderPatient, type Rectification, type ReportDraft } from "./draft";
import { MARIA, clinic, stagedFile, testSchema } from "../testing/review-fixtures";
import type { Recalculation, StagedFileView, WorksheetReading } from "../shapes/exam-files";
import type { ValidationResult } from "../shapes/validation";
import type { Patient } from "../shapes/patient";
import { ISSUE } from "../testing/fixtures";

type Deferred<T> = { promise: Promise<T>; resolve: (value: T) => void; reject: (error: unknown) => void };
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

/** Services whose every answer the test gives by hand, in the order of the calls. */
class FakeServices {
  recalculations: { context: Record<string, unknown>; values: Record<string, unknown>; answer: Deferred<Recalculation> }[] = [];
  validations: { context: Record<string, unknown>; conclusion: string | null; clinicID: string | null; answer: Deferred<ValidationResult> }[] = [];
  picks: Deferred<StagedFileView[]>[] = [];
  readings: { ids: string[]; answer: Deferred<WorksheetReading> }[] = [];
  discarded: string[] = [];
  measurements: { values: Record<string, unknown>; styleGuide?: string }[] = [];
  measurementText = "";

  readonly services: ReviewServices = {
    recalculate: (context, values) => {
      const answer = deferred<Recalculation>();
      this.recalculations.push({ context, values, answer });
      return answer.promise;
    },
    validate: (context, _values, conclusion, _rectified, clinicID) => {
      const answer = deferred<ValidationResult>();
      this.validations.push({ context, conclusion, clinicID, answer });
      return answer.promise;
    },
    resolvePatient: async (input) => ({ patient: { ...MARIA, full_name: input.fullName, birthdate: input.birthdateIso, cpf: null }, extraction_proof: "resolved-proof" }),
    pickAdditional: () => {
      const answer = deferred<StagedFileView[]>();
      this.picks.push(answer);
      return answer.promise;
    },
    processAdditional: (ids) => {
      const answer = deferred<WorksheetReading>();
      this.readings.push({ ids, answer });
      return answer.promise;
    },
    discardAdditional: async (id) => {
      this.discarded.push(id);
      if (id.endsWith("9")) throw new Error("gone");
    },
    builderMeasurements: async (_kind, values, styleGuide) => {
      this.measurements.push({ values, styleGuide });
      return { text: this.measurementText };
    },
  };
}

// Lets every settled answer run its continuations; timers stay faked, the macrotask queue does not.
const nextMacrotask = (globalThis as unknown as { setImmediate: (done: () => void) => void }).setImmediate;
const flush = () => new Promise<void>((done) => nextMacrotask(done));
const schema = testSchema();
const READY: Recalculation = { context: { shown: "ready" }, fmf: { ga_display: "20s" }, calculation_status: { code: "ready" } };
const reading = (extracted: Record<string, unknown>, proof = "proof"): WorksheetReading => ({
  context: {},
  extracted,
  extraction_proof: proof,
  fmf: null,
  calculation_status: { code: "ready" },
});

function draftFor(options: { editor?: boolean; patient?: Patient; rectification?: Rectification; kind?: string } = {}): ReportDraft {
  const draft = buildDraft(schema, options.kind ?? "obstetrico", options.patient ?? placeholderPatient(), {}, options.rectification ?? null, null);
  if (options.editor) draft.context = { ...draft.context, document_body: "", style_guide: "{}" };
  return draft;
}

function start(seed: ReportDraft, extra: { undoCoalesceMilliseconds?: number; undoLimit?: number } = {}) {
  const fake = new FakeServices();
  const published: ReviewSnapshot[] = [];
  const controller = new ReviewController({ seed, services: fake.services, changed: (s) => published.push(s), ...extra });
  return { fake, controller, published, last: () => published[published.length - 1] };
}

/** Starts the screen and lets its first recalculation and background check answer. */
async function started(seed: ReportDraft, extra?: { undoCoalesceMilliseconds?: number; undoLimit?: number }) {
  const run = start(seed, extra);
  run.controller.bootstrapIfNeeded();
  await vi.advanceTimersByTimeAsync(0);
  run.fake.recalculations.at(-1)!.answer.resolve(READY);
  await flush();
  run.fake.validations.at(-1)!.answer.resolve({ ready: false, issues: [] });
  await flush();
  return run;
}

/** Answers the pending recalculation and its background check of the newest revision. */
async function settle(fake: FakeServices) {
  await vi.advanceTimersByTimeAsync(500);
  fake.recalculations.at(-1)!.answer.resolve(READY);
  await flush();
  fake.validations.at(-1)!.answer.resolve({ ready: false, issues: [] });
  await flush();
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  vi.setSystemTime(new Date("2026-12-17T12:00:00Z"));
});
afterEach(() => vi.useRealTimers());

describe("recalculation", () => {
  it("three edits within 500 ms make one recalculation for the last revision", async () => {
    const { fake, controller, last } = await started(draftFor());
    controller.editClinical("bpd", 40);
    await vi.advanceTimersByTimeAsync(200);
    controller.editClinical("bpd", 41);
    await vi.advanceTimersByTimeAsync(200);
    controller.editReference("efw_reference", "intergrowth");
    await vi.advanceTimersByTimeAsync(499);
    expect(fake.recalculations).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.recalculations).toHaveLength(2);
    expect(fake.recalculations[1].values.bpd).toBe(41);
    expect(fake.recalculations[1].context.references).toMatchObject({ efw_reference: "intergrowth" });
    expect(last().lifecycle).toMatchObject({ inputRevision: 4, calculation: "pending" });
    fake.recalculations[1].answer.resolve({ ...READY, calculation_status: { code: "missing", message: null } });
    await flush();
    expect(last().lifecycle.calculation).toBe("incomplete");
    expect(last().recalculationMessage).toBe("Complete os dados necessários para atualizar os cálculos.");
  });

  it("a stale answer changes neither displayContext nor fmf, and a stale check is ignored", async () => {
    const { fake, controller, last } = await started(draftFor());
    controller.editClinical("bpd", 40);
    await vi.advanceTimersByTimeAsync(500);
    controller.editClinical("bpd", 41);
    const before = last();
    fake.recalculations[1].answer.resolve({ ...READY, context: { shown: "stale" }, fmf: { stale: true } });
    await flush();
    expect(last()).toEqual(before);
    expect(fake.validations).toHaveLength(1);

    await vi.advanceTimersByTimeAsync(500);
    fake.recalculations[2].answer.resolve(READY);
    await flush();
    controller.editClinical("bpd", 42);
    const afterEdit = last();
    fake.validations[1].answer.resolve({ ready: false, issues: [ISSUE as never] });
    await flush();
    expect(last()).toEqual(afterEdit);
  });

  it("a failed recalculation offers a retry that runs at once", async () => {
    const { fake, controller, last } = await started(draftFor());
    controller.editClinical("bpd", 40);
    await vi.advanceTimersByTimeAsync(500);
    fake.recalculations[1].answer.reject({ code: "network_error", message: "x" });
    await flush();
    expect(last()).toMatchObject({ lifecycle: { calculation: "failed" }, recalculationMessage: "Não foi possível atualizar os resultados no servidor." });
    controller.retryRecalculation();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.recalculations).toHaveLength(3);
    expect(last().recalculationMessage).toBeNull();
  });

  it("confirming a default unchanged needs no recalculation; a prune marks the removed keys authored", async () => {
    const { fake, controller, last } = await started(draftFor());
    controller.editClinical("exam_date_iso_extracted", "2026-12-17");
    expect(last().defaultedKeys).not.toContain("exam_date_iso_extracted");
    expect(last().lifecycle.inputRevision).toBe(1);

    controller.editClinical("dating_source", "previous_ultrasound");
    expect(last().authoredKeys).toEqual(["dating_source", "ga_weeks_extracted"]);
    expect(last().context).not.toHaveProperty("ga_weeks");
    await settle(fake);
    expect(fake.recalculations).toHaveLength(2);
  });
});

describe("the check and emission", () => {
  async function validatedReport() {
    const run = await started(draftFor({ patient: MARIA }));
    run.controller.applyClinics([clinic("c-archived", { is_active: false }), clinic("c-active")]);
    const opened = run.controller.validateForReview();
    await flush();
    run.fake.validations.at(-1)!.answer.resolve({ ready: true, issues: [] });
    expect(await opened).toBe(true);
    return run;
  }

  it("opens the final review; another clinic keeps it validated; the same id across a failed emission", async () => {
    const { controller, fake, last } = await validatedReport();
    expect(fake.validations.at(-1)!.clinicID).toBe("c-active");
    controller.selectClinic("c-archived");
    expect(last()).toMatchObject({ finalReviewOpen: true, selectedClinicID: "c-archived" });
    expect(controller.requestEmission("first")).toBe("first");
    controller.emissionFailed();
    expect(controller.requestEmission("second")).toBe("first");
    controller.emissionConflict();
    expect(controller.requestEmission("third")).toBeNull();
  });

  it("a rectification keeps its restored clinic selected, appended to the physician's clinics", () => {
    const restored = clinic("c-restored");
    const seed = draftFor({ patient: MARIA, rectification: { reportID: "r", reportKind: "obstetrico", kind: null } });
    seed.restoredClinic = restored;
    const { controller, last } = start(seed);
    controller.applyClinics([clinic("c-active")]);
    expect(last()).toMatchObject({ selectedClinicID: "c-restored", clinics: [{ id: "c-active" }, { id: "c-restored" }] });
    controller.setRectificationKind("adendo");
    expect(last()).toMatchObject({ rectificationKind: "adendo", lifecycle: { reviewRevision: 1 } });
  });

  it("a validation answered after an edit returns false and keeps the issues", async () => {
    const { controller, fake, last } = await started(draftFor({ patient: MARIA }));
    const opened = controller.validateForReview();
    await flush();
    expect(last().validating).toBe(true);
    controller.editConclusion("Nova conclusão.");
    fake.validations.at(-1)!.answer.resolve({ ready: true, issues: [ISSUE as never] });
    expect(await opened).toBe(false);
    expect(last()).toMatchObject({ validating: false, finalReviewOpen: false, issues: [] });
  });

  it("a new patient needs name and birth date, then is resolved before validation", async () => {
    const { controller, fake, last } = await started(draftFor());
    expect(await controller.validateForReview()).toBe(false);
    expect(last().localInputErrors).toEqual({
      patient_name_extracted: "Informe o nome da paciente.",
      patient_birthdate_iso_extracted: "Informe a data de nascimento.",
    });
    controller.editClinical("patient_name_extracted", "Ana");
    controller.editClinical("patient_birthdate_iso_extracted", "1990-01-02");
    await settle(fake);
    const opened = controller.validateForReview();
    await flush();
    const sent = fake.validations.at(-1)!;
    expect(sent.context).toMatchObject({ patient_id: MARIA.id, patient_name: "Ana" });
    sent.answer.resolve({ ready: false, issues: [ISSUE as never] });
    expect(await opened).toBe(false);
    expect(last()).toMatchObject({ patient: { id: MARIA.id }, extractionProof: "resolved-proof", issues: [ISSUE], requirementIssues: [ISSUE] });
    expect(controller.requestEmission("x")).toBeNull();
  });

  it("a rectification needs its kind before the check and emission", async () => {
    const { controller } = await started(draftFor({ patient: MARIA, rectification: { reportID: "r", reportKind: "obstetrico", kind: null } }));
    expect(await controller.validateForReview()).toBe(false);
    expect(controller.requestEmission("x")).toBeNull();
    expect(await controller.appendMeasurements(schema)).toBeNull();
  });
});

describe("conclusion history", () => {
  it("undo and redo restore texts; typing bursts make one step", async () => {
    const { controller, last } = await started(draftFor({ patient: MARIA }));
    controller.editConclusion("A");
    controller.editConclusion("AB");
    await vi.advanceTimersByTimeAsync(1500);
    controller.editConclusion("ABC");
    expect(last().undoHistory.map((entry) => entry.body)).toEqual(["", "AB"]);
    controller.undoConclusion();
    expect(last().conclusionOverride).toBe("AB");
    controller.undoConclusion();
    expect(last().conclusionOverride).toBeNull();
    controller.redoConclusion();
    controller.redoConclusion();
    expect(last().conclusionOverride).toBe("ABC");
    controller.isDictatingConclusion = true;
    controller.undoConclusion();
    expect(last().conclusionOverride).toBe("ABC");
  });

  it("what dictation writes is its own step, however soon after typing", async () => {
    const { controller, last } = await started(draftFor({ patient: MARIA }));
    controller.editConclusion("Fígado");
    controller.isDictatingConclusion = true;
    controller.editConclusion("Fígado: normal.");
    controller.isDictatingConclusion = false;
    controller.editConclusion("Fígado: normal. Baço");
    expect(last().undoHistory.map((entry) => entry.body)).toEqual(["", "Fígado", "Fígado: normal."]);
  });

  it("the history is capped", async () => {
    const { controller, last } = await started(draftFor({ patient: MARIA }), { undoCoalesceMilliseconds: 0, undoLimit: 3 });
    for (const text of ["a", "b", "c", "d", "e"]) controller.editConclusion(text);
    expect(last().undoHistory.map((entry) => entry.body)).toEqual(["b", "c", "d"]);
  });

  it("a structured draft starts with its conclusion and findings joined", () => {
    const seed = draftFor({ patient: MARIA });
    seed.conclusionOverride = " Normal. ";
    seed.context.physician_findings = [{ description: " Cisto simples. " }, { other: 1 }, "x", { description: "  " }];
    const { controller } = start(seed);
    expect(controller.current()).toMatchObject({ conclusionOverride: "Normal.\nCisto simples.", context: { physician_findings: [] } });
  });
});

describe("re-reading exam files", () => {
  async function editorWithReading() {
    const run = await started(draftFor({ editor: true, patient: MARIA }));
    run.controller.editConclusion("Texto do médico.");
    run.controller.editClinical("bpd", 50);
    await settle(run.fake);
    run.fake.measurementText = "DBP: 48 mm";
    const held = stagedFile();
    const appended = run.controller.appendMeasurements(schema);
    await flush();
    run.fake.picks[0].resolve([held]);
    await flush();
    run.fake.readings[0].answer.resolve(reading({ bpd: 48, lmp_iso_extracted: "2026-07-01" }));
    expect(await appended).toEqual([held]);
    return { ...run, held };
  }

  it("merges under the physician's values, prepends the measurements, and one undo brings everything back", async () => {
    const { controller, fake, last, held } = await editorWithReading();
    expect(fake.measurements[0]).toEqual({ values: { bpd: 48, lmp_iso_extracted: "2026-07-01" }, styleGuide: "{}" });
    expect(last()).toMatchObject({
      readingAdditional: false,
      additionalReadingMessage: "Todos os anexos foram relidos; confira os valores atualizados.",
      conclusionOverride: "DBP: 48 mm\n\nTexto do médico.",
      context: { document_body: "DBP: 48 mm\n\nTexto do médico.", lmp_iso: "2026-07-01" },
      extracted: { bpd: 50, lmp_iso_extracted: "2026-07-01" },
      attachments: [held],
      extractionProof: "proof",
    });
    const recalculations = fake.recalculations.length;
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.recalculations).toHaveLength(recalculations + 1);

    controller.undoConclusion();
    expect(last()).toMatchObject({ conclusionOverride: "Texto do médico.", context: { document_body: "Texto do médico." }, attachments: [], extractionProof: null });
    expect(last().extracted).not.toHaveProperty("lmp_iso_extracted");
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.recalculations).toHaveLength(recalculations + 2);

    controller.redoConclusion();
    expect(last()).toMatchObject({ conclusionOverride: "DBP: 48 mm\n\nTexto do médico.", attachments: [held], extracted: { lmp_iso_extracted: "2026-07-01" } });
    expect(fake.discarded).toEqual([]);
  });

  it("an edit after undoing a reading releases the files only the undone reading held", async () => {
    const { controller, fake, held } = await editorWithReading();
    controller.undoConclusion();
    controller.editConclusion("Outro texto.");
    expect(fake.discarded).toEqual([held.id]);
  });

  it("dispose releases the files held only by undo steps", async () => {
    const { controller, fake, held, published } = await editorWithReading();
    controller.undoConclusion();
    const count = published.length;
    controller.dispose();
    expect(fake.discarded).toEqual([held.id]);
    controller.editConclusion("depois");
    expect(published).toHaveLength(count);
  });

  it.each([
    ["a sixth file", [1, 1, 1, 1, 1], [1]],
    ["more than 12,582,912 bytes", [12_000_000], [582_913]],
  ])("%s fails and releases only the new files", async (_, heldSizes, newSizes) => {
    const seed = draftFor({ patient: MARIA });
    seed.attachments = heldSizes.map((size) => stagedFile(size));
    const { controller, fake, last } = await started(seed);
    const appended = controller.appendMeasurements(schema);
    const fresh = newSizes.map((size) => stagedFile(size));
    fake.picks[0].resolve(fresh);
    await expect(appended).rejects.toMatchObject({ code: "invalid_file", message: "O exame aceita até cinco anexos e 12 MB no total." });
    expect(fake.discarded).toEqual(fresh.map((file) => file.id));
    expect(fake.readings).toHaveLength(0);
    expect(last()).toMatchObject({ readingAdditional: false, attachments: seed.attachments });
  });

  it("exactly five files of 12,582,912 bytes are read", async () => {
    const seed = draftFor({ patient: MARIA });
    seed.attachments = [1, 1, 1, 1].map((size) => stagedFile(size));
    const { controller, fake } = await started(seed);
    const appended = controller.appendMeasurements(schema);
    fake.picks[0].resolve([stagedFile(12_582_908)]);
    await flush();
    expect(fake.readings[0].ids).toHaveLength(5);
    fake.readings[0].answer.resolve(reading({}, "  "));
    await expect(appended).rejects.toMatchObject({ message: "A releitura não devolveu um comprovante válido." });
    expect(fake.discarded).toHaveLength(1);
  });

  it("a reading that answers after dispose changes nothing and releases the new files", async () => {
    const { controller, fake, published } = await started(draftFor({ patient: MARIA }));
    const appended = controller.appendMeasurements(schema);
    const fresh = stagedFile();
    fake.picks[0].resolve([fresh]);
    await flush();
    controller.dispose();
    const count = published.length;
    fake.readings[0].answer.resolve(reading({ bpd: 48 }));
    expect(await appended).toBeNull();
    expect(published).toHaveLength(count);
    expect(controller.snapshot.extracted).not.toHaveProperty("bpd");
    expect(fake.discarded).toEqual([fresh.id]);
    expect(controller.timer).toBeNull();
  });

  it("a late recalculation after dispose publishes nothing", async () => {
    const { controller, fake, published } = await started(draftFor({ patient: MARIA }));
    controller.editClinical("bpd", 1);
    await vi.advanceTimersByTimeAsync(500);
    controller.dispose();
    const count = published.length;
    fake.recalculations.at(-1)!.answer.resolve(READY);
    await flush();
    expect(published).toHaveLength(count);
    expect(fake.validations).toHaveLength(1);
  });

  it("a structured review merges a reading without an undo step or measurement text", async () => {
    const { controller, fake, last } = await started(draftFor({ patient: MARIA }));
    const appended = controller.appendMeasurements(schema);
    fake.picks[0].resolve([stagedFile()]);
    await flush();
    fake.readings[0].answer.resolve(reading({ bpd: 48 }));
    expect(await appended).toHaveLength(1);
    expect(last()).toMatchObject({ extracted: { bpd: 48 }, undoHistory: [], conclusionOverride: null });
    expect(fake.measurements).toEqual([]);
  });

  it("no file picked: nothing read, the flag cleared", async () => {
    const { controller, fake, last } = await started(draftFor({ patient: MARIA }));
    const appended = controller.appendMeasurements(schema);
    expect(last().readingAdditional).toBe(true);
    expect(await controller.appendMeasurements(schema)).toBeNull();
    fake.picks[0].resolve([]);
    expect(await appended).toBeNull();
    expect(last().readingAdditional).toBe(false);
  });
});
