// The clinics screen: the list with its search, the form of the active clinic
// and its logo. Everything that sends the active clinic's id (a save, a logo
// upload or removal) locks the list while it runs, and its answer replaces the
// profile's clinic only while that clinic is still the active one; otherwise a
// save started on one clinic could land on the clinic activated meanwhile.
// What the service answers reaches the page even after the screen has gone: a
// clinic added just before leaving is one the review's clinic step must offer.
// A list answered after a later one was asked changes neither the page nor
// the form.
import { commandErrorMessage } from "../commands/errors";
import type { Clinic, ClinicLogo, Profile } from "../shapes/account";
import type { ClinicAnswers } from "./answers";

export const OPTIONAL_FIELDS = [
  { key: "phone", label: "Telefone" },
  { key: "cnpj", label: "CNPJ" },
  { key: "email", label: "E-mail" },
  { key: "website", label: "Site" },
  { key: "retention", label: "Guarda dos laudos" },
] as const;

export type OptionalField = (typeof OPTIONAL_FIELDS)[number]["key"];

export const DEFAULT_RETENTION_YEARS = 20;
export const RETENTION_YEARS: readonly number[] = Array.from({ length: 81 }, (_, i) => DEFAULT_RETENTION_YEARS + i);

const filled = (text: string | null) => (text ?? "").trim() !== "";

export function optionalFieldsOf(clinic: Clinic): OptionalField[] {
  const shown: Record<OptionalField, boolean> = {
    phone: filled(clinic.phone),
    cnpj: filled(clinic.cnpj),
    email: filled(clinic.email),
    website: filled(clinic.website),
    retention: clinic.report_retention_years !== DEFAULT_RETENTION_YEARS,
  };
  return OPTIONAL_FIELDS.map((field) => field.key).filter((key) => shown[key]);
}

const lower = (text: string) => text.toLocaleLowerCase("pt-BR");

/** The clinics whose name or WhatsApp number holds the search text; blanks keep them all. */
export function filterClinics(clinics: readonly Clinic[], searchText: string): Clinic[] {
  const query = lower(searchText.trim());
  if (query === "") return [...clinics];
  return clinics.filter((clinic) => lower(clinic.name).includes(query) || lower(clinic.whatsapp ?? "").includes(query));
}

export type ClinicForm = {
  label: string;
  name: string;
  address: string;
  phone: string;
  whatsapp: string;
  email: string;
  website: string;
  cnpj: string;
  retention: number;
};

export function clinicForm(clinic: Clinic): ClinicForm {
  return {
    label: clinic.label,
    name: clinic.name,
    address: clinic.address,
    phone: clinic.phone,
    whatsapp: clinic.whatsapp ?? "",
    email: clinic.email ?? "",
    website: clinic.website ?? "",
    cnpj: clinic.cnpj ?? "",
    retention: clinic.report_retention_years,
  };
}

export type ClinicInput = {
  label: string;
  name: string;
  address: string;
  phone: string;
  whatsapp: string;
  email: string;
  website: string;
  cnpj: string;
  reportRetentionYears: number;
};

/** The form's texts as typed, in the order the service reads them. */
export function clinicInput(form: ClinicForm): ClinicInput {
  const { label, name, address, phone, whatsapp, email, website, cnpj, retention } = form;
  return { label, name, address, phone, whatsapp, email, website, cnpj, reportRetentionYears: retention };
}

export type ClinicsDeps = ClinicAnswers & {
  profile(): Profile;
  listClinics(): Promise<Clinic[]>;
  createClinic(): Promise<Clinic>;
  activateClinic(id: string): Promise<Clinic[]>;
  archiveClinic(id: string): Promise<Clinic[]>;
  updateClinicById(id: string, input: ClinicInput): Promise<Clinic>;
  pickClinicLogo(): Promise<ClinicLogo | null>;
  uploadClinicLogo(id: string): Promise<Clinic>;
  getClinicLogo(clinicId: string): Promise<string>;
  deleteClinicLogo(): Promise<Clinic>;
};

export class ClinicsScreen {
  form = $state<ClinicForm>() as ClinicForm;
  visibleOptionalFields = $state<OptionalField[]>([]);
  searchText = $state("");
  busy = $state(false);
  saving = $state(false);
  logoBusy = $state(false);
  /** The logo dialog is open: another click on a logo button waits for it. */
  picking = $state(false);
  errorMessage = $state<string | null>(null);
  pendingLogo = $state.raw<ClinicLogo | null>(null);
  logoCache = $state<Record<string, string>>({});
  #mounted = true;

  constructor(private readonly deps: ClinicsDeps) {
    const active = deps.profile().clinic;
    this.form = clinicForm(active);
    this.visibleOptionalFields = optionalFieldsOf(active);
  }

  get active(): Clinic {
    return this.deps.profile().clinic;
  }

  get listedClinics(): Clinic[] {
    return filterClinics(this.deps.profile().clinics, this.searchText);
  }

  /** Choosing, adding and archiving clinics wait while anything runs that acts on the active one. */
  get listLocked(): boolean {
    return this.busy || this.saving || this.logoBusy || this.picking;
  }

  get canSave(): boolean {
    return !this.saving && !this.busy && this.form.name.trim() !== "" && this.form.whatsapp.trim() !== "";
  }

  get hiddenOptionalFields() {
    return OPTIONAL_FIELDS.filter((field) => !this.visibleOptionalFields.includes(field.key));
  }

  dispose(): void {
    this.#mounted = false;
  }

  async enter(): Promise<void> {
    try {
      await this.#list(() => this.deps.listClinics());
    } catch {
      // The profile's own clinics stay shown.
    }
  }

  /** Asks for a list; unless a later one was asked meanwhile, its answer becomes the page's and resets the form. */
  async #list(ask: () => Promise<Clinic[]>): Promise<void> {
    const take = this.deps.listAsked();
    const list = await ask();
    // As the page now holds it: with changes answered meanwhile laid over.
    const active = take(list)?.clinic;
    if (!active || !this.#mounted) return;
    this.form = clinicForm(active);
    this.visibleOptionalFields = optionalFieldsOf(active);
    this.pendingLogo = null;
    this.loadClinicLogos(list);
  }

  loadClinicLogos(list: readonly Clinic[]): void {
    for (const clinic of list) {
      if (!clinic.has_logo || clinic.id in this.logoCache) continue;
      this.deps.getClinicLogo(clinic.id).then(
        (url) => {
          if (this.#mounted) this.logoCache[clinic.id] = url;
        },
        () => {},
      );
    }
  }

  showOptionalField(key: OptionalField): void {
    if (!this.visibleOptionalFields.includes(key)) this.visibleOptionalFields.push(key);
  }

  /**
   * Runs `work` with `flag` raised; a failure becomes the screen's message.
   * Once the screen is gone nothing of it is touched. Undefined when it failed.
   */
  async #attempt<T>(flag: "busy" | "saving" | "picking" | "logoBusy", work: () => Promise<T>): Promise<T | undefined> {
    this[flag] = true;
    try {
      return await work();
    } catch (failure) {
      if (this.#mounted) this.errorMessage = commandErrorMessage(failure);
      return undefined;
    } finally {
      if (this.#mounted) this[flag] = false;
    }
  }

  /** A list action: locked while another action runs; its answer is the new list. */
  async #listAction(run: () => Promise<Clinic[]>): Promise<void> {
    if (this.listLocked) return;
    this.errorMessage = null;
    await this.#attempt("busy", () => this.#list(run));
  }

  addClinic(): Promise<void> {
    return this.#listAction(async () => this.deps.activateClinic((await this.deps.createClinic()).id));
  }

  activateClinic(id: string): Promise<void> {
    if (id === this.active.id) return Promise.resolve();
    return this.#listAction(() => this.deps.activateClinic(id));
  }

  archiveClinic(id: string): Promise<void> {
    return this.#listAction(() => this.deps.archiveClinic(id));
  }

  /** Runs after the form's own checks (required fields, the e-mail's form). */
  async saveClinic(): Promise<void> {
    if (!this.canSave) return;
    this.errorMessage = null;
    await this.#attempt("saving", async () => {
      const answered = this.deps.clinicAsked();
      answered(await this.deps.updateClinicById(this.active.id, clinicInput(this.form)));
    });
  }

  /** The logo's new state from the service, with the cached picture it now shows. */
  async #changeLogo(change: () => Promise<Clinic>, cache: (clinic: Clinic) => void): Promise<void> {
    await this.#attempt("logoBusy", async () => {
      const answered = this.deps.clinicAsked();
      const clinic = await change();
      if (this.#mounted) cache(clinic);
      answered(clinic);
      if (this.#mounted) this.pendingLogo = null;
    });
  }

  async pickAndUploadLogo(): Promise<void> {
    if (this.picking || this.logoBusy || this.busy) return;
    this.errorMessage = null;
    const logo = await this.#attempt("picking", () => this.deps.pickClinicLogo());
    if (!logo || !this.#mounted) return;
    this.pendingLogo = logo;
    await this.#changeLogo(
      () => this.deps.uploadClinicLogo(logo.id),
      (clinic) => (this.logoCache[clinic.id] = logo.previewDataUrl),
    );
  }

  async removeLogo(): Promise<void> {
    if (this.logoBusy || this.picking || this.busy) return;
    this.errorMessage = null;
    await this.#changeLogo(
      () => this.deps.deleteClinicLogo(),
      (clinic) => delete this.logoCache[clinic.id],
    );
  }
}
