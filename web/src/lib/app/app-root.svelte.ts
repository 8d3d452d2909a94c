// The state of the whole page: which page shows (start-up, sign-in, error,
// the gates, the shell), the session, profile, catalog, route and the one
// report draft, and every transition between them. The component only
// renders it and passes its methods to the screens.
import { commandErrorMessage, isCommandError, setUnauthorizedHandler, type CommandError } from "../commands/client";
import * as session from "../commands/session";
import { ClinicOrder, clinicAnswersOn, type ClinicAnswers } from "../clinics/answers";
import { buildDraft, type ReportDraft } from "../review/draft";
import type { JsonObject } from "../review/values";
import type { Profile } from "../shapes/account";
import type { StagedFileView } from "../shapes/exam-files";
import type { HistoryEntry, ReportRevision } from "../shapes/issued-reports";
import type { CatalogResult, SchemaContract } from "../shapes/report-schema";
import type { BootstrapResult, SessionView } from "../shapes/session";
import type { PickerHandOver } from "../views/new-report";
import { gateOf, ROUTE_LABELS, type AppStatus, type Gate, type Route } from "./routes";

export type AppRootServices = {
  bootstrapSession: () => Promise<BootstrapResult>;
  getMe: () => Promise<Profile>;
  getReportSchema: () => Promise<CatalogResult>;
  logout: () => Promise<void>;
  getReportRevision: (id: string) => Promise<ReportRevision>;
  discardWorksheetFile: (id: string) => Promise<void>;
  updateReferencePreferences: (preferences: Record<string, string>) => Promise<Record<string, string>>;
  buildDraft: typeof buildDraft;
};

/** The commands only a signed-in physician's screens lead to, fetched with those screens' code. */
const screenCommands = () => import("../commands/commands");

/**
 * The services on the command client. `storedSession`: the answer to
 * `bootstrap_session` asked before the root was built; it serves the first
 * start-up, and a retry asks again.
 */
export function commandAppRootServices(storedSession?: Promise<BootstrapResult>): AppRootServices {
  let first = storedSession;
  return {
    bootstrapSession: () => {
      const answer = first ?? session.bootstrapSessionCall();
      first = undefined;
      return answer;
    },
    getMe: session.getMe,
    getReportSchema: session.getReportSchema,
    logout: session.logout,
    getReportRevision: async (id) => (await screenCommands()).getReportRevision(id),
    discardWorksheetFile: async (id) => (await screenCommands()).discardWorksheetFile(id),
    updateReferencePreferences: async (preferences) => (await screenCommands()).updateReferencePreferences(preferences),
    buildDraft,
  };
}

export const KIND_CHANGED = "O tipo do laudo mudou e não pode ser reaberto com segurança.";

const isUnauthorized = (failure: unknown) => isCommandError(failure) && failure.code === "unauthorized";

export class AppRootState {
  status = $state<AppStatus>("booting");
  session = $state.raw<SessionView | null>(null);
  profile = $state.raw<Profile | null>(null);
  catalog = $state.raw<SchemaContract | null>(null);
  catalogSource = $state<"network" | "bundle" | null>(null);
  heldCatalog = $state.raw<SchemaContract | null>(null);
  catalogHeld = $state(false);
  catalogRefreshing = $state(false);
  catalogError = $state<string | null>(null);
  route = $state<Route>("home");
  errorMessage = $state<string | null>(null);
  secureStoreMessage = $state<string | null>(null);
  sessionNotice = $state<string | null>(null);
  aiConsent = $state(false);
  draft = $state.raw<ReportDraft | null>(null);
  initialDraft = $state.raw<PickerHandOver | null>(null);
  pendingAttachments = $state.raw<PickerHandOver | null>(null);
  revisionLoadingId = $state<string | null>(null);
  revisionError = $state<string | null>(null);
  revisionGeneration = $state(0);

  readonly #services: AppRootServices;
  // Every change of route takes a ticket; one decided after a wait (releasing
  // files, ending a draft) applies only when no later change came meanwhile.
  #routeTicket = 0;
  // Lists of clinics reach the profile from every visit of the clinics screen,
  // answered even after it has gone, and with every profile fetched here; each
  // takes its place in one order when asked, with every change of one clinic,
  // and a list asked before another or before a change must not undo it when
  // it is answered last.
  readonly #clinicOrder = new ClinicOrder();

  constructor(services: AppRootServices = commandAppRootServices()) {
    this.#services = services;
  }

  #routeTo(route: Route): void {
    this.#routeTicket += 1;
    this.route = route;
  }

  /** Takes a ticket now for a route set after a wait. */
  #routeLater(): (route: Route) => void {
    const ticket = ++this.#routeTicket;
    return (route) => {
      if (ticket === this.#routeTicket) this.route = route;
    };
  }

  /** A profile fetched now: when it comes, its clinics count only when no later list of them was asked meanwhile. */
  #fetchingProfile(): (fetched: Profile) => Profile {
    const take = this.#clinicOrder.listAsked();
    return (fetched) => {
      const held = this.profile;
      return take(fetched) ?? (held ? { ...fetched, clinic: held.clinic, clinics: held.clinics } : fetched);
    };
  }

  /**
   * A screen's callback bound to the session it was made in: a reply that
   * arrives after the screen has gone still reaches the page, but nothing
   * reaches the next physician's session.
   */
  inThisSession<A extends unknown[]>(callback: (...args: A) => unknown): (...args: A) => void {
    const session = this.session;
    return (...args) => {
      if (session !== null && this.session === session) void callback(...args);
    };
  }

  get gate(): Gate {
    return gateOf(this);
  }

  /** The header's title: the report kind's while a draft is open on "Novo laudo", else the route's label. */
  get title(): string {
    if (this.route === "newReport" && this.draft) {
      const kind = this.draft.reportKind;
      const report = this.catalog?.reports.find((candidate) => candidate.report_kind === kind);
      if (report) return report.title;
    }
    return ROUTE_LABELS[this.route];
  }

  /** Registers the unauthorized handler and starts up; the returned function unregisters it. */
  mount(): () => void {
    const unregister = setUnauthorizedHandler(this.unauthorized);
    void this.startUp();
    return unregister;
  }

  startUp = async (): Promise<void> => {
    this.status = "booting";
    this.errorMessage = null;
    let reply: BootstrapResult;
    try {
      reply = await this.#services.bootstrapSession();
    } catch (failure) {
      this.errorMessage = commandErrorMessage(failure);
      this.status = "error";
      return;
    }
    if (reply.status === "authenticated" && reply.session) {
      this.session = reply.session;
      await this.load();
      return;
    }
    // A sign-out that failed half-way comes back here through the error
    // screen's retry: the previous physician's consent, draft and files must
    // not reach whoever signs in next.
    await this.#enterLoggedOut();
    this.secureStoreMessage = reply.status === "secureStoreUnavailable" ? (reply.message ?? null) : null;
  };

  load = async (): Promise<void> => {
    this.errorMessage = null;
    const session = this.session;
    const fetched = this.#fetchingProfile();
    try {
      const [profile, catalog] = await Promise.all([this.#services.getMe(), this.#services.getReportSchema()]);
      if (this.session !== session) return;
      this.profile = fetched(profile);
      this.catalog = catalog.schema;
      this.catalogSource = catalog.source;
      this.catalogHeld = false;
      this.heldCatalog = null;
      this.catalogError = null;
      this.status = "authenticated";
    } catch (failure) {
      if (isUnauthorized(failure) || this.session !== session) return;
      this.errorMessage = commandErrorMessage(failure);
      this.status = "error";
    }
  };

  signedIn = (session: SessionView): void => {
    this.session = session;
    this.secureStoreMessage = null;
    this.sessionNotice = null;
    this.status = "booting";
    void this.load();
  };

  acceptConsent = (): void => {
    this.aiConsent = true;
  };

  revokeConsent = (): void => {
    this.aiConsent = false;
  };

  profileUpdated = (profile: Profile): void => {
    this.profile = profile;
  };

  /**
   * Where a clinics screen made now sends its answers, within this session.
   * Each is taken into the profile held when it comes: the screen may have
   * gone by then, and the rest of the profile (the balance, the reference
   * preferences, a clinic added on a later visit) moved on.
   */
  clinicAnswers = (): ClinicAnswers => {
    const session = this.session;
    return clinicAnswersOn(
      this.#clinicOrder,
      () => (session !== null && this.session === session ? this.profile : null),
      (profile) => (this.profile = profile),
    );
  };

  signOut = async (): Promise<void> => {
    try {
      await this.#services.logout();
    } catch (failure) {
      if (isUnauthorized(failure)) return;
      this.errorMessage = commandErrorMessage(failure);
      this.status = "error";
      return;
    }
    await this.reset();
  };

  /** After a sign-out, and after the account was deleted. */
  reset = async (): Promise<void> => {
    await this.#enterLoggedOut();
  };

  async #enterLoggedOut(): Promise<void> {
    this.aiConsent = false;
    await this.endDraft();
    this.#clearSignedIn();
    this.sessionNotice = null;
    this.status = "loggedOut";
  }

  #clearSignedIn(): void {
    this.session = null;
    this.profile = null;
    this.catalog = null;
    this.catalogSource = null;
    this.heldCatalog = null;
    this.catalogHeld = false;
    this.#routeTo("home");
  }

  /** Called by the command client for any command that failed with `unauthorized`. */
  unauthorized = (failure: CommandError): void => {
    if (!this.session) return;
    void this.endDraft();
    this.#clearSignedIn();
    this.aiConsent = false;
    this.sessionNotice = failure.message;
    this.status = "loggedOut";
  };

  endDraft = async ({ cancelRevision = true }: { cancelRevision?: boolean } = {}): Promise<void> => {
    if (cancelRevision) {
      this.revisionGeneration += 1;
      this.revisionLoadingId = null;
      this.revisionError = null;
    }
    const files: StagedFileView[] =
      this.pendingAttachments?.files ?? (this.initialDraft?.mode === "automatic" ? (this.initialDraft.files ?? []) : []);
    this.pendingAttachments = null;
    this.initialDraft = null;
    this.draft = null;
    if (this.catalogHeld && this.heldCatalog) {
      this.catalog = this.heldCatalog;
      this.heldCatalog = null;
      this.catalogSource = "network";
      this.catalogHeld = false;
    }
    await Promise.all(files.map((file) => this.#services.discardWorksheetFile(file.id).catch(() => undefined)));
  };

  navigate = async (route: Route): Promise<void> => {
    const go = this.#routeLater();
    if (route !== "newReport" && !this.draft) await this.endDraft();
    if (route === "newReport" && !this.draft && this.revisionLoadingId === null) this.revisionError = null;
    go(route);
  };

  draftPrepared = (handOver: PickerHandOver): void => {
    const catalog = this.catalog;
    if (!catalog) return;
    this.initialDraft = handOver;
    this.pendingAttachments = null;
    const draft = this.#services.buildDraft(
      catalog,
      handOver.reportKind,
      handOver.patient,
      this.profile?.reference_preferences ?? {},
      null,
      null,
    );
    const context: JsonObject = { ...draft.context, document_body: "" };
    if (handOver.initialStyleGuide !== undefined) context.style_guide = handOver.initialStyleGuide;
    else delete context.style_guide;
    this.draft = { ...draft, context };
  };

  attachmentsHandedBack = (files: StagedFileView[]): void => {
    const draft = this.draft;
    if (!draft) return;
    const handOver: PickerHandOver = { mode: "automatic", reportKind: draft.reportKind, patient: draft.patient, files };
    this.pendingAttachments = handOver;
    this.initialDraft = handOver;
  };

  back = async (): Promise<void> => {
    if (this.draft?.rectification) {
      const go = this.#routeLater();
      await this.endDraft();
      go("reports");
      return;
    }
    this.pendingAttachments = null;
    this.draft = null;
  };

  backToHistory = async (): Promise<void> => {
    const go = this.#routeLater();
    await this.endDraft();
    go("reports");
  };

  finished = async (): Promise<void> => {
    const rectification = this.draft?.rectification != null;
    const go = this.#routeLater();
    await this.endDraft();
    go(rectification ? "reports" : "home");
    await this.load();
  };

  rectify = async (row: HistoryEntry): Promise<void> => {
    const kind = row.report_kind;
    if (!this.catalog || kind === null || this.revisionLoadingId === row.id) return;
    const generation = ++this.revisionGeneration;
    const current = () => this.revisionGeneration === generation;
    this.revisionError = null;
    this.revisionLoadingId = row.id;
    this.#routeTo("newReport");
    await this.endDraft({ cancelRevision: false });
    if (!current()) return;
    try {
      const revision = await this.#services.getReportRevision(row.id);
      if (!current()) return;
      if (revision.report_kind !== kind) {
        this.revisionError = KIND_CHANGED;
        return;
      }
      const catalog = this.catalog;
      if (!catalog) return;
      this.draft = this.#services.buildDraft(
        catalog,
        revision.report_kind,
        revision.patient,
        this.profile?.reference_preferences ?? {},
        { reportID: revision.report_id, reportKind: revision.report_kind, kind: null },
        {
          context: revision.context,
          extracted: revision.extracted,
          conclusionOverride: revision.conclusion_override,
          clinic: revision.clinic ?? null,
        },
      );
    } catch (failure) {
      if (current()) this.revisionError = commandErrorMessage(failure);
    } finally {
      if (current()) this.revisionLoadingId = null;
    }
  };

  refreshCatalog = async (): Promise<void> => {
    const session = this.session;
    this.catalogRefreshing = true;
    this.catalogError = null;
    try {
      const reply = await this.#services.getReportSchema();
      if (this.session !== session) return;
      if (reply.source === "bundle") {
        this.catalogSource = "bundle";
        this.catalogHeld = false;
        this.heldCatalog = null;
      } else if (this.draft) {
        this.heldCatalog = reply.schema;
        this.catalogHeld = true;
      } else {
        this.catalog = reply.schema;
        this.catalogSource = "network";
        this.catalogHeld = false;
        this.heldCatalog = null;
      }
    } catch (failure) {
      if (this.session === session) this.catalogError = commandErrorMessage(failure);
    } finally {
      this.catalogRefreshing = false;
    }
  };

  balanceChanged = async (balanceCents: number | null): Promise<void> => {
    const profile = this.profile;
    if (balanceCents !== null && profile) {
      this.profile = { ...profile, account: { ...profile.account, balance_cents: balanceCents } };
    }
    const session = this.session;
    const fetched = this.#fetchingProfile();
    try {
      const fresh = await this.#services.getMe();
      if (this.session === session && this.profile) this.profile = fetched(fresh);
    } catch {
      // The balance set above stays.
    }
  };

  #referenceSaves: Promise<unknown> = Promise.resolve();

  /**
   * Each save sends the whole preference map, so saves run one after another,
   * each built from the map the previous one stored: two quick choices would
   * otherwise each send a map without the other's key. A failure is passed back
   * to the review screen, which shows it; the saves after it still run.
   */
  referenceChanged = (key: string, value: string): Promise<void> => {
    // A save still queued when the physician signs out belongs to nobody:
    // it must not reach the preferences of whoever signs in next.
    const session = this.session;
    const current = () => session !== null && this.session === session;
    const save = this.#referenceSaves.then(async () => {
      const profile = this.profile;
      if (!profile || !current()) return;
      const stored = await this.#services.updateReferencePreferences({ ...profile.reference_preferences, [key]: value });
      if (this.profile && current()) this.profile = { ...this.profile, reference_preferences: stored };
    });
    this.#referenceSaves = save.catch(() => undefined);
    return save;
  };
}
