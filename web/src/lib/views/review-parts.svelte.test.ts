import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildDraft, placeholderPatient } from "../review/draft";
import type { ResolveReviewPatientInput, ReviewServices } from "../review/controller";
import type { Issue } from "../shapes/validation";
import { clinic, MARIA, testSchema } from "../testing/review-fixtures";
import {
  attachmentsLine,
  followedCpfText,
  incompatibleValueText,
  noticeAction,
  scanDialogOutcome,
  shownBirthDate,
  shownCpf,
  typedBirthDate,
  typedCpf,
  typedName,
} from "./review-parts";
import { ReviewScreen } from "./review-screen.svelte";

describe("identity inputs", () => {
  const set = (value: string) => ({ kind: "set", value });
  const keep = { kind: "keep" };
  const remove = { kind: "remove" };
  it.each([
    ["02011990", "02/01/1990", null, set("1990-01-02")],
    ["29/02/2024", "29/02/2024", null, set("2024-02-29")],
    ["31022020", "31/02/2020", "Informe uma data de nascimento válida.", keep],
    ["29/02/2023", "29/02/2023", "Informe uma data de nascimento válida.", keep],
    ["3102", "31/02", "Complete a data de nascimento.", keep],
    ["1", "1", "Complete a data de nascimento.", keep],
    ["ab/cd", "", null, remove],
    ["020119901234", "02/01/1990", null, set("1990-01-02")],
  ])("birth date typed %j shows %j, error %j", (raw, text, error, store) => expect(typedBirthDate(raw)).toEqual({ text, error, store }));

  it.each([
    ["52998224725", "529.982.247-25", null, set("52998224725")],
    ["529.982.247-25999", "529.982.247-25", null, set("52998224725")],
    ["11111111111", "111.111.111-11", "CPF inválido.", keep],
    ["52998224724", "529.982.247-24", "CPF inválido.", keep],
    ["5299822472", "529.982.247-2", "Complete os 11 dígitos do CPF.", keep],
    ["1234", "123.4", "Complete os 11 dígitos do CPF.", keep],
    ["", "", null, remove],
    ["---", "", null, remove],
  ])("CPF typed %j shows %j, error %j", (raw, text, error, store) => expect(typedCpf(raw)).toEqual({ text, error, store }));

  it.each([
    ["Ana", set("Ana")],
    [" ", set(" ")],
    ["", remove],
  ])("name typed %j", (raw, store) => expect(typedName(raw)).toEqual({ text: raw, error: null, store }));

  it.each([
    [{ focused: false, error: false, typed: "31/0", stored: "1990-01-02" }, "02/01/1990", "529.982.247-25"],
    [{ focused: false, error: false, typed: "", stored: undefined }, "", ""],
    [{ focused: true, error: false, typed: "31/0", stored: "1990-01-02" }, "31/0", "31/0"],
    [{ focused: false, error: true, typed: "31/0", stored: "1990-01-02" }, "31/0", "31/0"],
  ])("%j shows the date %j", (state, date, cpf) => {
    expect(shownBirthDate(state)).toBe(date);
    expect(shownCpf({ ...state, stored: state.stored === undefined ? undefined : "52998224725" })).toBe(cpf);
  });
});

describe("the CPF text after the stored CPF changed", () => {
  it.each([
    ["a reading replaces the text it came from", "123", "123", "529.982.247-25", "529.982.247-25"],
    ["the text was the stored value masked", "111.444.777-35", "11144477735", "52998224725", "52998224725"],
    ["a reading removes it", "123", "123", undefined, ""],
    ["a first value where there was none", "", undefined, "52998224725", "52998224725"],
    ["the physician's keystroke stored it", "529.982.247-25", undefined, "52998224725", "529.982.247-25"],
    ["the physician's text never stored stays", "529.9", "123", "52998224725", "529.9"],
    ["an unchanged value leaves the text alone", "529.9", "52998224725", "52998224725", "529.9"],
  ])("%s", (_, text, before, after, followed) => expect(followedCpfText(text, before, after)).toBe(followed));
});

describe("notices", () => {
  const issue = (route: string, keys: string[]) => ({ target: { route, field_keys: keys } }) as Pick<Issue, "target">;
  it.each([
    [issue("clinic", []), { label: "Abrir Clínica", kind: "navigate", route: "clinic" }],
    [issue("profile", ["crm"]), { label: "Abrir Perfil", kind: "navigate", route: "settings" }],
    [issue("patient", ["references.efw_reference"]), { label: "Rever paciente", kind: "back" }],
    [issue("review", ["bpd", "references.efw_reference", "references.doppler_reference"]), { label: "Abrir referências", kind: "references", key: "references.efw_reference" }],
    [issue("review", ["bpd"]), null],
    [issue("elsewhere", []), null],
  ])("%j offers %j", (given, action) => expect(noticeAction(given)).toEqual(action));

  it.each([
    [null, "Sem dado"],
    [undefined, "Sem dado"],
    ["", "Sem dado"],
    [" ", " "],
    [0, "0"],
    [false, "false"],
    [[1, "a", { b: 2 }], '1 · a · {"b":2}'],
    [{ mm: 48, lado: "D" }, '{"mm":48,"lado":"D"}'],
  ])("incompatible value %j reads %j", (value, text) => expect(incompatibleValueText(value)).toBe(text));

  it.each([
    [0, 0, "0 de 5 anexos · 0 KB de 12 MB"],
    [1, 1, "1 de 5 anexos · 1 KB de 12 MB"],
    [2, 2048, "2 de 5 anexos · 2 KB de 12 MB"],
    [5, 12_582_912, "5 de 5 anexos · 12288 KB de 12 MB"],
  ])("%i files of %i bytes", (count, bytes, line) => expect(attachmentsLine(count, bytes)).toBe(line));
});

it.each([
  ["a merged reading keeps the dialog open", () => Promise.resolve(true), { open: true, error: null }],
  ["nothing picked closes it", () => Promise.resolve(false), { open: false, error: null }],
  ["a command failure shows its text", () => Promise.reject({ code: "invalid_file", message: "O exame aceita até cinco anexos e 12 MB no total." }), { open: true, error: "O exame aceita até cinco anexos e 12 MB no total." }],
  ["any other failure shows the generic text", () => Promise.reject(new Error("boom")), { open: true, error: "Não foi possível concluir esta ação." }],
])("scan: %s", async (_, scan, outcome) => expect(await scanDialogOutcome(scan)).toEqual(outcome));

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
