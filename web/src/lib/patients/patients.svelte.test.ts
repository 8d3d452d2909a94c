import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred, settle, type Deferred } from "../testing/deferred";
import type { Patient, PatientList } from "../shapes/patient";
import { PatientsScreen, SEARCH_DELAY_MS, type PatientInput } from "./patients.svelte";

const patient = (id: string, full_name: string, cpf: string | null = null): Patient => ({
  id,
  full_name,
  cpf,
  birthdate: "1990-05-20",
  created_at: "2026-01-01T10:00:00Z",
  updated_at: "2026-01-01T10:00:00Z",
});
const ANA = patient("a1b2c3d4-0000-4000-8000-000000000001", "Ana Souza");
const BIA = patient("a1b2c3d4-0000-4000-8000-000000000002", "Bia Lima", "52998224725");

/** A host whose searches the test answers one by one, and whose saves answer as set. */
function host() {
  const searches: { query: string; reply: Deferred<PatientList> }[] = [];
  const saves: { id?: string; input: PatientInput }[] = [];
  let save: () => Promise<Patient> = async () => ANA;
  const screen = new PatientsScreen({
    searchPatients: (query) => {
      const reply = deferred<PatientList>();
      searches.push({ query, reply });
      return reply.promise;
    },
    createPatient: (input) => (saves.push({ input }), save()),
    updatePatient: (id, input) => (saves.push({ id, input }), save()),
  });
  return { screen, searches, saves, answer: (next: () => Promise<Patient>) => (save = next) };
}

afterEach(() => vi.useRealTimers());

describe("the patient search", () => {
  it("searches 300 ms after the last keystroke, and never once the screen is gone", async () => {
    vi.useFakeTimers();
    const { screen, searches } = host();
    for (const text of ["a", "an", "ana", "ana ", "ana s"]) {
      screen.scheduleSearch(text);
      vi.advanceTimersByTime(SEARCH_DELAY_MS - 1);
    }
    expect(searches).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(searches.map((s) => s.query)).toEqual(["ana s"]);

    screen.scheduleSearch("bia");
    screen.dispose();
    vi.advanceTimersByTime(10 * SEARCH_DELAY_MS);
    expect(searches).toHaveLength(1);
  });

  it("lets only the newest search change the rows, the error and the spinner; a failure keeps the rows", async () => {
    const { screen, searches } = host();
    void screen.runSearch("");
    searches[0].reply.resolve({ patients: [ANA] });
    await settle();
    expect(screen.foundPatients).toEqual([ANA]);

    void screen.runSearch("b");
    void screen.runSearch("bi");
    searches[1].reply.resolve({ patients: [] });
    await settle();
    expect([screen.foundPatients, screen.search.loading]).toEqual([[ANA], true]);
    searches[2].reply.reject({ code: "network_error", message: "Sem conexão com o servidor." });
    await settle();
    expect([screen.foundPatients, screen.search.loading, screen.search.error]).toEqual([
      [ANA],
      false,
      "Sem conexão com o servidor.",
    ]);
  });
});

describe("the patient dialog", () => {
  it.each([
    ["a complete form", {}, undefined, true],
    ["no CPF", { formCpf: "" }, undefined, true],
    ["five CPF digits", { formCpf: "529.98" }, "Complete os 11 dígitos do CPF.", false],
    ["eleven equal digits", { formCpf: "111.111.111-11" }, "CPF inválido.", false],
    ["a name of blanks", { formName: "   " }, undefined, false],
    ["no birth date", { formBirthdate: "" }, undefined, false],
  ])("%s: CPF message %j, can save %s", (_, patch, message, ok) => {
    const { screen } = host();
    screen.openNew();
    Object.assign(screen, { formName: "Ana Souza", formBirthdate: "1990-05-20", formCpf: "529.982.247-25", ...patch });
    expect([screen.cpfError, screen.canSave]).toEqual([message, ok]);
  });

  it("creates with the CPF masked or null, puts the new patient first and closes", async () => {
    const { screen, searches, saves, answer } = host();
    void screen.runSearch("");
    searches[0].reply.resolve({ patients: [BIA, ANA] });
    await settle();

    screen.openNew();
    Object.assign(screen, { formName: "  Ana Souza ", formBirthdate: "1990-05-20" });
    screen.typeCpf("52998224725");
    expect(screen.formCpf).toBe("529.982.247-25");
    screen.typeCpf("");
    answer(async () => ANA);
    await screen.submit();
    expect(saves).toEqual([{ input: { fullName: "Ana Souza", birthdateIso: "1990-05-20", cpf: null } }]);
    expect(screen.foundPatients).toEqual([ANA, BIA]);
    expect([screen.formOpen, screen.saving]).toEqual([false, false]);
    expect(searches).toHaveLength(1);
  });

  it("edits a stored bare CPF in its masked form and replaces the row in place", async () => {
    const { screen, searches, saves, answer } = host();
    void screen.runSearch("");
    searches[0].reply.resolve({ patients: [ANA, BIA] });
    await settle();

    screen.openEdit(BIA);
    expect([screen.formName, screen.formBirthdate, screen.formCpf]).toEqual(["Bia Lima", "1990-05-20", "529.982.247-25"]);
    const renamed = { ...BIA, full_name: "Bia Lima Rocha" };
    answer(async () => renamed);
    screen.formName = "Bia Lima Rocha";
    await screen.submit();
    expect(saves).toEqual([{ id: BIA.id, input: { fullName: "Bia Lima Rocha", birthdateIso: "1990-05-20", cpf: "529.982.247-25" } }]);
    expect(screen.foundPatients).toEqual([ANA, renamed]);
    expect(screen.editingPatient).toBeNull();
  });

  it("keeps the dialog open on a failed save, and clears the message when the next attempt starts", async () => {
    const { screen, answer } = host();
    screen.openNew();
    Object.assign(screen, { formName: "Ana Souza", formBirthdate: "1990-05-20" });
    answer(() => Promise.reject({ code: "validation_error", message: "CPF já cadastrado." }));
    await screen.submit();
    expect([screen.formOpen, screen.saveError, screen.formName]).toEqual([true, "CPF já cadastrado.", "Ana Souza"]);

    const pending = deferred<Patient>();
    answer(() => pending.promise);
    const second = screen.submit();
    expect([screen.saveError, screen.saving]).toEqual([null, true]);
    pending.resolve(ANA);
    await second;
    expect(screen.formOpen).toBe(false);
  });

  it("does not close or mark a dialog opened again while an earlier save was still running", async () => {
    const { screen, answer } = host();
    screen.openNew();
    Object.assign(screen, { formName: "Ana Souza", formBirthdate: "1990-05-20" });
    const pending = deferred<Patient>();
    answer(() => pending.promise);
    const first = screen.submit();
    screen.closeForm();
    screen.openEdit(BIA);
    pending.reject({ code: "network_error", message: "Sem conexão com o servidor." });
    await first;
    expect([screen.formOpen, screen.editingPatient, screen.saveError]).toEqual([true, BIA, null]);
  });
});
