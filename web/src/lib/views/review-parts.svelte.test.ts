import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildDraft, placeholderPatient } from "../review/draft";
import type { ResolveReviewPatientInput, ReviewServices } from "../review/controller";
import { typedBirthDate, typedCpf, typedName } from "../review/parts";
import { clinic, MARIA, testSchema } from "../testing/review-fixtures";
import { ReviewScreen } from "./review-screen.svelte";

// ---- the clinic step and the identity resolved at the check, with a real controller ----

describe("the clinic step and the identity resolved at the check", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const schema = testSchema();

  /** Editor mode unless `values` are given, which a structured draft starts with. */
  function open(
    patient = placeholderPatient(),
    resolved: ResolveReviewPatientInput[] = [],
    { values, services: more = {} }: { values?: Record<string, string>; services?: Partial<ReviewServices> } = {},
  ) {
    const seed = buildDraft(schema, "abdome", patient, {}, null, null);
    if (values) seed.extracted = { ...seed.extracted, ...values };
    else seed.context = { ...seed.context, document_body: "Fígado: normal" };
    const services: ReviewServices = {
      recalculate: async () => ({ context: {}, fmf: null, calculation_status: { code: "ready" } }),
      validate: async () => ({ ready: true, issues: [] }),
      resolvePatient: async (input) => {
        resolved.push(input);
        return { patient: { ...MARIA, id: "0b3c7a52-8c1e-4f7d-9a5b-6e2d1c0f4a93", full_name: input.fullName, birthdate: input.birthdateIso, cpf: input.cpf }, extraction_proof: null };
      },
      ...more,
    };
    const screen = new ReviewScreen({
      seed,
      schema,
      services,
      generate: async () => Promise.reject({ code: "network_error", message: "sem rede" }),
      nextEmissionID: () => "id",
      onbalance: () => {},
      onreference: async () => {},
      onattachments: () => {},
      ui: { tick: async () => {}, frame: async () => {}, focus: () => true },
    });
    screen.controller.bootstrapIfNeeded();
    return screen;
  }

  /** Types into the identity inputs as the component does. */
  function type(screen: ReviewScreen, key: string, input: { text: string; error: string | null; store: { kind: string; value?: string } }) {
    if (key === "patient_birthdate_iso_extracted") screen.birthText = input.text;
    if (key === "patient_cpf_extracted") screen.cpfText = input.text;
    screen.setLocalInputError(key, input.error);
    if (input.store.kind === "set") screen.editClinical(key, input.store.value);
    else if (input.store.kind === "remove") screen.editClinical(key, undefined);
  }

  it("the step lists the profile's clinics and, once one is chosen, never shows again", async () => {
    const screen = open();
    screen.controller.applyClinics([clinic("a"), clinic("b")]);
    await vi.advanceTimersByTimeAsync(600);
    expect(screen.view).toBe("clinic");
    screen.chooseClinic("b");
    expect(screen.view).toBe("form");
    expect(screen.snapshot?.selectedClinicID).toBe("b");
    screen.controller.applyClinics([clinic("a")]);
    expect(screen.view).toBe("form");
  });

  it.each([
    ["a valid CPF is sent as its digits", "52998224725", "52998224725", null],
    ["no CPF is sent as null", "", null, null],
    ["an invalid CPF stops the check before the service", "11111111111", undefined, "CPF inválido."],
    ["an incomplete CPF stops the check before the service", "529982", undefined, "Complete os 11 dígitos do CPF."],
  ])("%s", async (_, cpf, sent, error) => {
    const resolved: ResolveReviewPatientInput[] = [];
    const screen = open(placeholderPatient(), resolved);
    screen.chooseClinic("a");
    await vi.advanceTimersByTimeAsync(600);
    await screen.startReviewCheck();
    expect(screen.identityOpen).toBe(true);
    type(screen, "patient_name_extracted", typedName("Ana Souza"));
    type(screen, "patient_birthdate_iso_extracted", typedBirthDate("02011990"));
    type(screen, "patient_cpf_extracted", typedCpf(cpf));
    await vi.advanceTimersByTimeAsync(600);
    await screen.startReviewCheck();
    if (sent === undefined) {
      expect(resolved).toEqual([]);
      expect(screen.snapshot?.localInputErrors).toEqual({ patient_cpf_extracted: error });
      return;
    }
    expect(resolved).toHaveLength(1);
    expect(resolved[0]).toMatchObject({ fullName: "Ana Souza", birthdateIso: "1990-01-02", cpf: sent, reportKind: "abdome" });
    expect(screen.snapshot?.patient.full_name).toBe("Ana Souza");
    expect(screen.snapshot?.context.patient_id).toBe("0b3c7a52-8c1e-4f7d-9a5b-6e2d1c0f4a93");
  });

  it("a re-reading's CPF replaces one the physician has not typed, and the check judges the new one", async () => {
    const read = { patient_name_extracted: "Ana Souza", patient_birthdate_iso_extracted: "1990-01-02" };
    const resolved: ResolveReviewPatientInput[] = [];
    const file = { id: "7f3e2d1c-0b9a-4876-9543-210fedcba987", fileName: "planilha.png", outputBytes: 10, kind: "image", width: 1, height: 1, pageCount: null, previewDataUrl: "data:image/jpeg;base64," };
    const screen = open(placeholderPatient(), resolved, {
      values: { ...read, patient_cpf_extracted: "123" },
      services: {
        pickAdditional: async () => [file as never],
        processAdditional: async () => ({ context: {}, extracted: { ...read, patient_cpf_extracted: "529.982.247-25" }, extraction_proof: "proof", fmf: null }) as never,
        discardAdditional: async () => {},
      },
    });
    await vi.advanceTimersByTimeAsync(600);
    expect(screen.cpfText).toBe("123");
    expect(await screen.scan()).toBe(true);
    expect(screen.cpfText).toBe("529.982.247-25");
    await vi.advanceTimersByTimeAsync(600);
    await screen.startReviewCheck();
    expect(screen.snapshot?.localInputErrors).toEqual({});
    expect(resolved.map((input) => input.cpf)).toEqual(["529.982.247-25"]);
  });

  it("a birth date left half-typed holds the check even though an earlier one is stored", async () => {
    const resolved: ResolveReviewPatientInput[] = [];
    const screen = open(placeholderPatient(), resolved);
    screen.chooseClinic("a");
    await vi.advanceTimersByTimeAsync(600);
    screen.identityOpen = true;
    type(screen, "patient_name_extracted", typedName("Ana Souza"));
    type(screen, "patient_birthdate_iso_extracted", typedBirthDate("02011990"));
    type(screen, "patient_birthdate_iso_extracted", typedBirthDate("0201"));
    expect(screen.snapshot?.extracted.patient_birthdate_iso_extracted).toBe("1990-01-02");
    await vi.advanceTimersByTimeAsync(600);
    await screen.startReviewCheck();
    expect(resolved).toEqual([]);
    expect(screen.snapshot?.localInputErrors).toEqual({ patient_birthdate_iso_extracted: "Complete a data de nascimento." });
  });
});
