// The patient register: a debounced search whose newest answer alone counts,
// and the dialog that creates or edits one patient.
import { commandErrorMessage } from "../commands/errors";
import { cpfError, cpfMask } from "../formats";
import { Loader } from "../loader.svelte";
import type { Patient, PatientList } from "../shapes/patient";

export const SEARCH_DELAY_MS = 300;

export type PatientInput = { fullName: string; birthdateIso: string; cpf: string | null };

export type PatientsDeps = {
  searchPatients(query: string): Promise<PatientList>;
  createPatient(input: PatientInput): Promise<Patient>;
  updatePatient(id: string, input: PatientInput): Promise<Patient>;
};

/** The created or updated patient among the rows: an update in its place, a new one first. */
export function placeSaved(rows: readonly Patient[], saved: Patient, updated: boolean): Patient[] {
  if (updated) return rows.map((row) => (row.id === saved.id ? saved : row));
  return [saved, ...rows.filter((row) => row.id !== saved.id)];
}

export function patientInput(name: string, birthdate: string, cpf: string): PatientInput {
  const typedCpf = cpf.trim();
  return { fullName: name.trim(), birthdateIso: birthdate, cpf: typedCpf === "" ? null : typedCpf };
}

export class PatientsScreen {
  searchText = $state("");
  formOpen = $state(false);
  editingPatient = $state.raw<Patient | null>(null);
  formName = $state("");
  formBirthdate = $state("");
  formCpf = $state("");
  saving = $state(false);
  saveError = $state<string | null>(null);

  readonly search: Loader<PatientList>;
  #query = "";
  #timer: ReturnType<typeof setTimeout> | undefined;
  #mounted = true;
  // Each opening of the dialog is its own; a save finishing after the dialog
  // was dismissed and opened again must not close or mark the new one.
  #formSession = 0;

  constructor(private readonly deps: PatientsDeps) {
    this.search = new Loader(() => deps.searchPatients(this.#query));
  }

  get foundPatients(): Patient[] {
    return this.search.value?.patients ?? [];
  }

  get cpfError(): string | undefined {
    return cpfError(this.formCpf);
  }

  get canSave(): boolean {
    return !this.saving && this.formName.trim() !== "" && this.formBirthdate !== "" && this.cpfError === undefined;
  }

  runSearch(text: string): Promise<void> {
    this.#query = text;
    return this.search.load();
  }

  scheduleSearch(text: string): void {
    this.searchText = text;
    clearTimeout(this.#timer);
    this.#timer = setTimeout(() => {
      this.#timer = undefined;
      void this.runSearch(text);
    }, SEARCH_DELAY_MS);
  }

  /** The screen went away: no search starts later and none still running changes anything. */
  dispose(): void {
    this.#mounted = false;
    clearTimeout(this.#timer);
    this.#timer = undefined;
    this.search.dispose();
  }

  openNew(): void {
    this.#open(null, "", "", "");
  }

  openEdit(patient: Patient): void {
    this.#open(patient, patient.full_name, patient.birthdate, patient.cpf ? cpfMask(patient.cpf) : "");
  }

  #open(patient: Patient | null, name: string, birthdate: string, cpf: string): void {
    this.#formSession += 1;
    this.editingPatient = patient;
    this.formName = name;
    this.formBirthdate = birthdate;
    this.formCpf = cpf;
    this.saveError = null;
    this.formOpen = true;
  }

  /** The kit dismissed the dialog, or "Cancelar". */
  closeForm(): void {
    this.#formSession += 1;
    this.formOpen = false;
    this.editingPatient = null;
    this.saveError = null;
  }

  typeCpf(text: string): string {
    this.formCpf = cpfMask(text);
    return this.formCpf;
  }

  /** Runs after the form's own checks of the required fields and the name's length. */
  async submit(): Promise<void> {
    if (this.cpfError !== undefined || this.saving) return;
    const session = this.#formSession;
    const editing = this.editingPatient;
    this.saving = true;
    this.saveError = null;
    const input = patientInput(this.formName, this.formBirthdate, this.formCpf);
    try {
      const saved = editing ? await this.deps.updatePatient(editing.id, input) : await this.deps.createPatient(input);
      if (!this.#mounted) return;
      this.search.value = { ...this.search.value, patients: placeSaved(this.foundPatients, saved, editing !== null) };
      if (session === this.#formSession) {
        this.formOpen = false;
        this.editingPatient = null;
      }
    } catch (failure) {
      if (this.#mounted && session === this.#formSession) this.saveError = commandErrorMessage(failure);
    } finally {
      if (this.#mounted) this.saving = false;
    }
  }
}
