import { describe, expect, it } from "vitest";
import { applyEditConfirmation, builderObject, DICTATION_TEXTS, joinSpeech, microphoneLabel, readEditConfirmation } from "./dictation";
import { ConclusionPanelState, type ConclusionPanelProps, type Conclude, type DictationHost } from "./dictation-client.svelte";

type Call = { resolve: (value?: unknown) => void; reject: (reason: unknown) => void };
type Started = Call & { onmessage: (message: unknown) => void; builder: unknown };

const CONTEXT = { report_kind: "abdome_total", style_guide: "{}", extracted: { exam_date_iso_extracted: "2026-12-17" } };
const settle = () => new Promise((resolve) => setTimeout(resolve));

/** A panel whose host calls the test answers one by one, recording what the panel was told. */
function panel(options: { builder?: boolean; text?: string; conclude?: Conclude; failStop?: boolean } = {}) {
  const builder = options.builder ?? true;
  const props: ConclusionPanelProps = {
    builder,
    builderContext: builder ? CONTEXT : undefined,
    conclusion: options.text ?? "",
    onchange: (text) => {
      changes.push(text);
      props.conclusion = text;
    },
    onactivity: (on) => activity.push(on),
    active: true,
    disabled: false,
  };
  const changes: string[] = [];
  const activity: boolean[] = [];
  const sessions: Started[] = [];
  const stops: boolean[] = [];
  const host: DictationHost = {
    start: (onmessage, builderObject) => new Promise((resolve, reject) => sessions.push({ onmessage, builder: builderObject, resolve, reject })),
    stop: (cancel) => {
      stops.push(cancel);
      return options.failStop ? Promise.reject({ code: "dictation_failed", message: "x" }) : Promise.resolve(null);
    },
  };
  const state = new ConclusionPanelState(() => props, host, options.conclude);
  const view = () => ({ dictating: state.dictating, finishing: state.finishing, phase: state.phase, error: state.errorMessage });
  return { props, state, changes, activity, sessions, stops, view };
}

const IDLE = { dictating: false, finishing: false, phase: "idle", error: null };

describe("a session over scripted events", () => {
  type Case = {
    name: string;
    builder: boolean;
    text: string;
    events: unknown[];
    /** How the start call settles after the events. */
    end: "resolve" | "reject";
    changes: string[];
    captured: string;
    error: string | null;
    caret?: number | null;
  };
  const doc = (body: unknown, extra: object = {}) => ({ type: "document", body, captured_speech: "fígado normal", instruction: "", provisional: "", cursor_utf16: null, ...extra });
  const edit = (original: unknown, proposed: unknown, removed: unknown = ["a"], added: unknown = ["b"]) => ({ type: "edit_confirmation", original_body: original, proposed_body: proposed, removed, added });
  const transcript = (confirmed: string, provisional: string) => ({ type: "transcript", confirmed, provisional, display_body: null, cursor_utf16: null, display_cursor_utf16: null });
  const cases: Case[] = [
    {
      name: "editor: documents replace the text, the reply right after the last event",
      builder: true,
      text: "FÍGADO",
      events: [{ type: "ready" }, { type: "status", phase: "editing" }, doc("FÍGADO\nnormal", { cursor_utf16: 13 }), doc("FÍGADO\nnormal.", { captured_speech: "" }), { type: "done" }],
      end: "resolve",
      changes: ["FÍGADO\nnormal", "FÍGADO\nnormal."],
      captured: "",
      error: null,
      caret: 13,
    },
    {
      name: "structured: the confirmed transcript is appended at done, never the provisional",
      builder: false,
      text: "Exame normal.",
      events: [{ type: "ready" }, transcript("Fígado", "homo"), transcript("Fígado homogêneo.", "Vesícula"), { type: "done" }],
      end: "resolve",
      changes: ["Exame normal. Fígado homogêneo."],
      captured: "Fígado homogêneo. Vesícula",
      error: null,
    },
    {
      name: "structured: no space after a line break",
      builder: false,
      text: "Exame normal.\n",
      events: [transcript("Fígado.", ""), { type: "done" }],
      end: "resolve",
      changes: ["Exame normal.\nFígado."],
      captured: "Fígado.",
      error: null,
    },
    {
      name: "structured: nothing confirmed leaves the conclusion",
      builder: false,
      text: "Exame normal.",
      events: [transcript("", "fíga"), { type: "done" }],
      end: "resolve",
      changes: [],
      captured: "fíga",
      error: null,
    },
    {
      name: "an error event shows its message; the reply that follows changes nothing",
      builder: true,
      text: "A",
      events: [{ type: "ready" }, { type: "error", message: "Cota de voz esgotada." }, doc("tarde")],
      end: "resolve",
      changes: [],
      captured: "",
      error: "Cota de voz esgotada.",
    },
    {
      name: "an error event without a message shows the interruption text",
      builder: true,
      text: "A",
      events: [{ type: "error", message: "" }],
      end: "resolve",
      changes: [],
      captured: "",
      error: DICTATION_TEXTS.interrupted,
    },
    {
      name: "an applied edit ignores later documents, transcripts and phases; done still ends",
      builder: true,
      text: "Fígado normal.",
      events: [edit("Fígado normal.", "Fígado homogêneo."), doc("outro"), transcript("x", "y"), { type: "status", phase: "editing" }, { type: "done" }],
      end: "resolve",
      changes: ["Fígado homogêneo."],
      captured: "",
      error: null,
      caret: 17,
    },
    {
      name: "an edit made from another text is refused and cancels",
      builder: true,
      text: "Fígado normal.",
      events: [doc("Fígado normal. Baço"), edit("Fígado normal.", "Outro.")],
      end: "resolve",
      changes: ["Fígado normal. Baço"],
      captured: "fígado normal",
      error: DICTATION_TEXTS.invalidEdit,
    },
    {
      name: "a malformed edit is refused",
      builder: true,
      text: "A",
      events: [edit("A", "B", "a")],
      end: "resolve",
      changes: [],
      captured: "",
      error: DICTATION_TEXTS.invalidEdit,
    },
    {
      name: "a document without a text body is refused, keeping its captured speech",
      builder: true,
      text: "A",
      events: [doc(null, { captured_speech: "baço" })],
      end: "resolve",
      changes: [],
      captured: "baço",
      error: DICTATION_TEXTS.invalidDocument,
    },
    {
      name: "a refused start shows the interruption text, not the refusal",
      builder: true,
      text: "A",
      events: [],
      end: "reject",
      changes: [],
      captured: "",
      error: DICTATION_TEXTS.interrupted,
    },
  ];

  it.each(cases)("$name", async (c) => {
    const p = panel({ builder: c.builder, text: c.text });
    p.state.caret = 0;
    const started = p.state.toggleDictation();
    expect(p.view()).toEqual({ dictating: true, finishing: false, phase: "connecting", error: null });
    for (const event of c.events) p.sessions[0].onmessage(event);
    if (c.end === "resolve") p.sessions[0].resolve(null);
    else p.sessions[0].reject({ code: "dictation_active", message: "Encerre o ditado aberto." });
    await started;
    expect(p.changes).toEqual(c.changes);
    expect(p.view()).toEqual({ ...IDLE, error: c.error });
    expect(p.state.capturedSpeech).toBe(c.captured);
    expect(p.state.provisional).toBe("");
    expect(p.activity).toEqual([true, false]);
    if (c.caret !== undefined) expect(p.state.caret).toBe(c.caret);
    // Only the two refusals of the page's own checks cancel the session.
    const cancels = c.error === DICTATION_TEXTS.invalidEdit || c.error === DICTATION_TEXTS.invalidDocument;
    expect(p.stops).toEqual(cancels ? [true] : []);
  });

  it("phases follow ready and status; unknown phases and a ready after finish change nothing", async () => {
    const p = panel();
    void p.state.toggleDictation();
    const phases: string[] = [];
    for (const event of [{ type: "status", phase: "processing" }, { type: "ready" }, { type: "status", phase: "thinking" }, { type: "status" }, { type: "sparkles" }]) {
      p.sessions[0].onmessage(event);
      phases.push(p.state.phase);
    }
    expect(phases).toEqual(["processing", "listening", "listening", "listening", "listening"]);
    expect(microphoneLabel(p.state)).toBe("Encerrar ditado");
    await p.state.toggleDictation();
    expect(p.stops).toEqual([false]);
    p.sessions[0].onmessage({ type: "ready" });
    expect(p.view()).toEqual({ dictating: true, finishing: true, phase: "transcribing", error: null });
    expect(microphoneLabel(p.state)).toBe("Concluindo a transcrição…");
    p.sessions[0].onmessage({ type: "status", phase: "formatting" });
    expect(microphoneLabel(p.state)).toBe("Organizando o laudo…");
  });

  it("a cancel during finishing ends at once and drops the rest of the session", async () => {
    const p = panel({ text: "A" });
    const started = p.state.toggleDictation();
    p.sessions[0].onmessage({ type: "ready" });
    await p.state.toggleDictation();
    p.state.cancelDictation();
    expect(p.view()).toEqual(IDLE);
    expect(p.stops).toEqual([false, true]);
    p.sessions[0].onmessage({ type: "document", body: "tarde", cursor_utf16: 1 });
    p.sessions[0].onmessage({ type: "done" });
    p.sessions[0].resolve(null);
    await started;
    expect(p.changes).toEqual([]);
    expect(p.activity).toEqual([true, false]);
    expect(p.state.caret).toBeNull();
  });

  it("a failed finish shows the interruption text and resets; a failed cancel is ignored", async () => {
    const p = panel({ failStop: true });
    void p.state.toggleDictation();
    await p.state.toggleDictation();
    expect(p.view()).toEqual({ ...IDLE, error: DICTATION_TEXTS.interrupted });
    p.state.errorMessage = null;
    void p.state.toggleDictation();
    p.state.cancelDictation();
    await settle();
    expect(p.view()).toEqual(IDLE);
  });

  it("a second start while the first is still closing: its refusal shows, the old session's leftovers are dropped", async () => {
    const p = panel({ text: "Início" });
    const first = p.state.toggleDictation();
    p.sessions[0].onmessage({ type: "ready" });
    p.state.cancelDictation();
    const second = p.state.toggleDictation();
    expect(p.sessions).toHaveLength(2);
    p.sessions[0].onmessage({ type: "document", body: "velho" });
    p.sessions[0].resolve(null);
    await first;
    expect(p.view()).toEqual({ dictating: true, finishing: false, phase: "connecting", error: null });
    p.sessions[1].reject({ code: "dictation_active", message: "Encerre o ditado aberto." });
    await second;
    expect(p.view()).toEqual({ ...IDLE, error: DICTATION_TEXTS.interrupted });
    expect(p.changes).toEqual([]);
    expect(p.activity).toEqual([true, false, true, false]);
  });

  it("a new start clears the captured speech and the dialog, keeping both after the end", async () => {
    const p = panel({ builder: false });
    const first = p.state.toggleDictation();
    p.sessions[0].onmessage({ type: "transcript", confirmed: "baço", provisional: "" });
    p.sessions[0].reject("x");
    await first;
    expect([p.state.capturedSpeech, p.state.errorMessage]).toEqual(["baço", DICTATION_TEXTS.interrupted]);
    void p.state.toggleDictation();
    expect([p.state.capturedSpeech, p.state.errorMessage]).toEqual(["", null]);
  });
});

describe("the builder object", () => {
  it.each([
    ["no caret: no cursor", null, "x".repeat(120), undefined],
    ["a caret past the end is clamped", 500, "x".repeat(120), 120],
    ["a caret counts UTF-16 units", 3, "😀ab", 3],
    ["a negative caret is clamped", -2, "ab", 0],
  ])("%s", (_, caret, body, expected) => {
    const object = builderObject(CONTEXT, body, caret);
    expect(Object.keys(object)).toEqual(["type", "report_kind", "style_guide", "extracted", "auto_intent", "body", ...(expected === undefined ? [] : ["cursor_utf16"])]);
    expect(object).toMatchObject({ type: "builder", auto_intent: true, body });
    expect(object.cursor_utf16).toBe(expected);
  });

  it("is sent in editor mode only, from the text and caret at the start", async () => {
    const editor = panel({ text: "ABC" });
    editor.state.caret = 2;
    void editor.state.toggleDictation();
    expect(editor.sessions[0].builder).toEqual({ ...builderObject(CONTEXT, "ABC", 2) });
    const structured = panel({ builder: false, text: "ABC" });
    void structured.state.toggleDictation();
    expect(structured.sessions[0].builder).toBeNull();
    const noGuide = builderObject({ report_kind: "k", extracted: {} }, "", null);
    expect("style_guide" in noGuide).toBe(false);
  });
});

describe("message readers", () => {
  it.each([
    ["a well-formed edit", { original_body: "a", proposed_body: "b", removed: ["a"], added: [] }, true],
    ["removed is a text", { original_body: "a", proposed_body: "b", removed: "a", added: [] }, false],
    ["an added element is a number", { original_body: "a", proposed_body: "b", removed: [], added: [1] }, false],
    ["no proposed body", { original_body: "a", removed: [], added: [] }, false],
  ])("%s", (_, members, ok) => {
    expect(readEditConfirmation({ type: "edit_confirmation", ...members }) !== undefined).toBe(ok);
  });

  it("applies an edit only to exactly its original text", () => {
    const edit = { original: "Fígado normal.", proposed: "Fígado.", removed: [], added: [] };
    expect(applyEditConfirmation(edit, "Fígado normal.")).toBe("Fígado.");
    expect(applyEditConfirmation(edit, "Fígado normal. ")).toBeUndefined();
  });

  it.each([
    ["", "b", "b"],
    ["a", "", "a"],
    ["a", "b", "a b"],
    ["a ", "b", "a b"],
    ["a\n", "b", "a\nb"],
    ["a\t", "b", "a\tb"],
  ])("joinSpeech(%j, %j) is %j", (a, b, joined) => expect(joinSpeech(a, b)).toBe(joined));
});

describe("conclusion generation", () => {
  type Answer = Call & { input: unknown };
  function generating(text = "FÍGADO\nnormal") {
    const answers: Answer[] = [];
    const conclude: Conclude = (input) => new Promise((resolve, reject) => answers.push({ input, resolve: resolve as Call["resolve"], reject }));
    return { ...panel({ text, conclude }), answers };
  }

  it("replaces the text and reveals the conclusion section once", async () => {
    const p = generating();
    const run = p.state.generateConclusion();
    expect(p.state.generating).toBe(true);
    expect(p.answers[0].input).toEqual({ report_kind: "abdome_total", body: "FÍGADO\nnormal", style_guide: "{}" });
    const body = "FÍGADO\nnormal\n\nConclusão:\nExame normal.";
    p.answers[0].resolve({ body });
    await run;
    expect(p.changes).toEqual([body]);
    expect(p.state.sectionReveal).toEqual({ body, offset: 15, id: p.state.sectionReveal!.id });
    expect(p.state.generating).toBe(false);
    expect(p.activity).toEqual([true, false]);
  });

  it("a body without a conclusion heading replaces the text without revealing", async () => {
    const p = generating();
    const run = p.state.generateConclusion();
    p.answers[0].resolve({ body: "Conclusão: normal" });
    await run;
    expect(p.changes).toEqual(["Conclusão: normal"]);
    expect(p.state.sectionReveal).toBeNull();
  });

  it.each([
    ["the text changed meanwhile", (p: ReturnType<typeof generating>) => (p.props.conclusion = "FÍGADO\nnormal, digitado")],
    ["the panel became inactive", (p: ReturnType<typeof generating>) => (p.props.active = false)],
    ["the screen was left (cancel)", (p: ReturnType<typeof generating>) => p.state.cancelDictation()],
  ])("drops the answer when %s", async (_, meanwhile) => {
    const p = generating();
    const run = p.state.generateConclusion();
    meanwhile(p);
    p.answers[0].resolve({ body: "Conclusão:\nnormal" });
    await run;
    expect(p.changes).toEqual([]);
    expect(p.state.generating).toBe(false);
    expect(p.activity).toEqual([true, false]);
  });

  it("shows a failure in the interruption dialog", async () => {
    const p = generating();
    const run = p.state.generateConclusion();
    p.answers[0].reject({ code: "network_error", message: "Sem conexão com o servidor." });
    await run;
    expect(p.state.errorMessage).toBe("Sem conexão com o servidor.");
    const other = generating();
    const second = other.state.generateConclusion();
    other.answers[0].reject(new Error("boom"));
    await second;
    expect(other.state.errorMessage).toBe("Não foi possível concluir esta ação.");
  });

  it.each([
    ["a blank text", (p: ReturnType<typeof generating>) => (p.props.conclusion = "  \n")],
    ["a disabled panel", (p: ReturnType<typeof generating>) => (p.props.disabled = true)],
    ["no builder context", (p: ReturnType<typeof generating>) => (p.props.builderContext = undefined)],
    ["a running dictation", (p: ReturnType<typeof generating>) => void p.state.toggleDictation()],
    ["a running generation", (p: ReturnType<typeof generating>) => void p.state.generateConclusion()],
  ])("is refused with %s", async (_, before) => {
    const p = generating();
    before(p);
    const asked = p.answers.length;
    await p.state.generateConclusion();
    expect(p.answers).toHaveLength(asked);
  });

  it("scan failures open the dialog; undo and redo forget the caret", async () => {
    const p = panel();
    let undone = 0;
    p.props.onscan = () => Promise.reject({ code: "network_error", message: "Sem conexão." });
    p.props.onundo = () => (undone += 1);
    p.props.onredo = () => (undone += 10);
    await p.state.scan();
    expect(p.state.errorMessage).toBe("Sem conexão.");
    p.state.caret = 4;
    p.state.undo();
    expect(p.state.caret).toBeNull();
    p.state.caret = 4;
    p.state.redo();
    expect([p.state.caret, undone]).toEqual([null, 11]);
  });
});
