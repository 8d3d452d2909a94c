// The dictation client of the conclusion panel, and the panel's conclusion
// generation, which shares its generation counter: every start, reset and
// cancel raises the counter, and whatever a given-up session or request
// delivers afterwards is dropped by comparing its own value with it.
import { builderConclusion } from "$lib/commands/commands";
import { commandErrorMessage } from "$lib/commands/errors";
import type { BuilderConclusion } from "$lib/shapes";
import {
  applyEditConfirmation,
  builderObject,
  DICTATION_TEXTS,
  joinSpeech,
  phaseLabel,
  readDocumentMessage,
  readEditConfirmation,
  startDictationSession,
  stopDictationSession,
  type BuilderContext,
} from "./dictation";
import { conclusionSectionOffset } from "./paper";
import type { JsonObject } from "./values";

/** What the client reads of the panel, read afresh on every use. */
export type DictationPanel = {
  builder: boolean;
  builderContext?: BuilderContext;
  conclusion: string | null | undefined;
  onchange: (text: string) => void;
  onactivity?: (active: boolean) => void;
};

export type DictationHost = {
  start(onmessage: (message: unknown) => void, builder: JsonObject | null): Promise<unknown>;
  stop(cancel: boolean): Promise<unknown>;
};

export const bridgeDictationHost: DictationHost = { start: startDictationSession, stop: stopDictationSession };

type Session = { generation: number; structured: boolean; startText: string; currentText: string; confirmed: string; editApplied: boolean };

const text = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

export class DictationClientState {
  dictating = $state(false);
  finishing = $state(false);
  phase = $state("idle");
  capturedSpeech = $state("");
  provisional = $state("");
  errorMessage = $state<string | null>(null);
  /** A conclusion generation of the panel runs. */
  generating = $state(false);
  /** Caret in UTF-16 code units for the next builder object; null when unknown. */
  caret: number | null = null;
  dictationGeneration = 0;

  #session: Session | null = null;
  protected readonly panel: () => DictationPanel;
  readonly #host: DictationHost;

  constructor(panel: () => DictationPanel, host: DictationHost = bridgeDictationHost) {
    this.panel = panel;
    this.#host = host;
  }

  protected isCurrent(generation: number): boolean {
    return generation === this.dictationGeneration;
  }

  /** The microphone: finishes a running session, else starts one. Settles when that step is over. */
  toggleDictation(): Promise<void> {
    return this.dictating ? this.#finish() : this.#start();
  }

  async #finish(): Promise<void> {
    const generation = this.dictationGeneration;
    this.finishing = true;
    this.phase = "transcribing";
    try {
      await this.#host.stop(false);
    } catch {
      if (!this.isCurrent(generation)) return;
      this.errorMessage = DICTATION_TEXTS.interrupted;
      this.resetDictation();
    }
  }

  async #start(): Promise<void> {
    const panel = this.panel();
    this.capturedSpeech = "";
    const startText = panel.conclusion ?? "";
    const session: Session = {
      generation: ++this.dictationGeneration,
      structured: !panel.builder,
      startText,
      currentText: startText,
      confirmed: "",
      editApplied: false,
    };
    this.#session = session;
    this.phase = "connecting";
    this.dictating = true;
    this.errorMessage = null;
    panel.onactivity?.(true);
    const builder = panel.builder && panel.builderContext ? builderObject(panel.builderContext, startText, this.caret) : null;
    try {
      await this.#host.start((message) => this.handleDictationMessage(message, session), builder);
    } catch {
      // Whatever the refusal says, the physician is told the same thing.
      if (this.isCurrent(session.generation)) this.errorMessage = DICTATION_TEXTS.interrupted;
    }
    if (this.isCurrent(session.generation)) this.resetDictation();
  }

  handleDictationMessage(message: unknown, session: Session | null = this.#session): void {
    if (session === null || !this.isCurrent(session.generation)) return;
    if (typeof message !== "object" || message === null) return;
    const m = message as Record<string, unknown>;
    if (session.editApplied && m.type !== "done" && m.type !== "error") return;
    const panel = this.panel();
    switch (m.type) {
      case "edit_confirmation": {
        const edit = readEditConfirmation(m);
        const proposed = edit && applyEditConfirmation(edit, session.currentText);
        if (proposed === undefined) {
          this.errorMessage = DICTATION_TEXTS.invalidEdit;
          this.cancelDictation();
          return;
        }
        session.currentText = proposed;
        this.caret = proposed.length;
        session.editApplied = true;
        panel.onchange(proposed);
        return;
      }
      case "status":
        if (typeof m.phase === "string" && phaseLabel(m.phase) !== undefined) this.phase = m.phase;
        return;
      case "ready":
        if (!this.finishing) this.phase = "listening";
        return;
      case "document": {
        this.capturedSpeech = text(m.captured_speech) ?? this.capturedSpeech;
        const document = readDocumentMessage(m);
        if (document === undefined) {
          this.errorMessage = DICTATION_TEXTS.invalidDocument;
          this.cancelDictation();
          return;
        }
        if (typeof document.cursor === "number") this.caret = document.cursor;
        session.currentText = document.body;
        panel.onchange(document.body);
        this.provisional = text(m.provisional) ?? "";
        return;
      }
      case "transcript":
        session.confirmed = text(m.confirmed) ?? session.confirmed;
        this.provisional = text(m.provisional) ?? "";
        this.capturedSpeech = joinSpeech(session.confirmed, this.provisional);
        return;
      case "error":
        // An empty message would open a dialog with nothing to read.
        this.errorMessage = text(m.message) || DICTATION_TEXTS.interrupted;
        this.resetDictation();
        return;
      case "done":
        if (session.structured && session.confirmed !== "") panel.onchange(joinSpeech(session.startText, session.confirmed));
        this.resetDictation();
        return;
    }
  }

  resetDictation(): void {
    this.dictationGeneration += 1;
    this.#session = null;
    this.phase = "idle";
    this.dictating = false;
    this.finishing = false;
    this.provisional = "";
    this.panel().onactivity?.(false);
  }

  /** Gives up the running session and any running conclusion request; keeps the text received so far. */
  cancelDictation(): void {
    if (this.generating) {
      this.dictationGeneration += 1;
      this.generating = false;
      this.panel().onactivity?.(false);
    }
    if (this.dictating) {
      this.dictationGeneration += 1;
      this.#host.stop(true).catch(() => undefined);
      this.resetDictation();
    }
  }
}

export type ConclusionPanelProps = DictationPanel & {
  active: boolean;
  disabled: boolean;
  onundo?: () => void;
  onredo?: () => void;
  onscan?: () => Promise<unknown>;
};

export type Conclude = (input: { report_kind: string; body: string; style_guide: string | null }) => Promise<BuilderConclusion>;

/** The panel's own actions besides dictation: generating the conclusion, scanning, undo and redo. */
export class ConclusionPanelState extends DictationClientState {
  /** The conclusion section the editor scrolls to once, after a generated body arrived. */
  sectionReveal = $state<{ body: string; offset: number; id: number } | null>(null);

  protected declare readonly panel: () => ConclusionPanelProps;
  readonly #conclude: Conclude;

  constructor(panel: () => ConclusionPanelProps, host: DictationHost = bridgeDictationHost, conclude: Conclude = builderConclusion) {
    super(panel, host);
    this.#conclude = conclude;
  }

  get canGenerate(): boolean {
    const panel = this.panel();
    return panel.builderContext !== undefined && (panel.conclusion ?? "").trim() !== "" && !this.generating && !this.dictating && !panel.disabled;
  }

  async generateConclusion(): Promise<void> {
    if (!this.canGenerate) return;
    const panel = this.panel();
    const context = panel.builderContext!;
    const generation = ++this.dictationGeneration;
    const body = panel.conclusion ?? "";
    const kind = context.report_kind;
    this.generating = true;
    panel.onactivity?.(true);
    try {
      const answer = await this.#conclude({ report_kind: kind, body, style_guide: context.style_guide ?? null });
      const now = this.panel();
      if (this.isCurrent(generation) && now.active && (now.conclusion ?? "") === body && now.builderContext?.report_kind === kind) {
        now.onchange(answer.body);
        const offset = conclusionSectionOffset(answer.body);
        if (offset !== null) this.sectionReveal = { body: answer.body, offset, id: generation };
      }
    } catch (failure) {
      if (this.isCurrent(generation)) this.errorMessage = commandErrorMessage(failure);
    }
    if (this.isCurrent(generation)) {
      this.generating = false;
      this.panel().onactivity?.(false);
    }
  }

  async scan(): Promise<void> {
    try {
      await this.panel().onscan?.();
    } catch (failure) {
      this.errorMessage = commandErrorMessage(failure);
    }
  }

  undo(): void {
    this.panel().onundo?.();
    this.caret = null;
  }

  redo(): void {
    this.panel().onredo?.();
    this.caret = null;
  }
}
