import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { isTrainingBusy, matchingReports, purposeLabel, sampleOriginal, sampleSummary, statusLabel } from "./training";
import { TrainingState, type TrainingServices } from "./training.svelte";
import type { StagedFileView, Training, TrainingFile, TrainingSample } from "../shapes";
import { deferred, type Deferred } from "../testing/deferred";
import { fakeRenderer } from "../testing/fake-pdf";

const sample = (status: string, n = 1): TrainingSample => ({
  id: `00000000-0000-4000-8000-00000000000${n}`,
  status,
  mime_type: "image/jpeg",
  summary: "",
  contributions: [],
  questions: [],
});
const training = (...statuses: string[]): Training => ({
  id: null,
  report_kind: "tireoide",
  revision: 0,
  guide: null,
  samples: statuses.map((s, i) => sample(s, i + 1)),
});
const staged = (id: string): StagedFileView =>
  ({ id, fileName: "a.jpg", outputBytes: 10, kind: "image", width: 1, height: 1, previewDataUrl: "data:image/jpeg;base64,", pageCount: null }) as StagedFileView;
const PDF_BASE64 = btoa("%PDF-1.4");

describe("sample texts", () => {
  it.each([
    ["queued", "Na fila", true],
    ["processing", "Analisando", true],
    ["incorporated", "Incorporada", false],
    ["redundant", "Sem novidades", false],
    ["review", "Revisar", false],
    ["failed", "Não processada", false],
    ["archived", "", false],
    ["constructor", "", false],
  ])("status %j reads %j, busy %j", (status, label, busy) => {
    expect(statusLabel(status)).toBe(label);
    expect(isTrainingBusy(training("incorporated", status))).toBe(busy);
  });

  it.each([
    ["capture", "Leitura dos dados"],
    ["writing", "Redação"],
    ["layout", "Apresentação"],
    ["", "Apresentação"],
  ])("purpose %j reads %j", (purpose, label) => expect(purposeLabel(purpose)).toBe(label));

  it("names an empty summary", () => {
    expect(sampleSummary({ summary: "" })).toBe("Amostra preservada para análise.");
    expect(sampleSummary({ summary: "Laudo de tireoide." })).toBe("Laudo de tireoide.");
  });

  it.each([
    ["", ["Tireoide com Doppler", "Obstétrico 1º trimestre", "Ecocardiograma Fetal"]],
    ["fetal", ["Ecocardiograma Fetal"]],
    ["TIREOIDE", ["Tireoide com Doppler"]],
    ["obstetrico", []],
    ["obstétrico", ["Obstétrico 1º trimestre"]],
    ["o", ["Tireoide com Doppler", "Obstétrico 1º trimestre", "Ecocardiograma Fetal"]],
  ])("search %j keeps %j in catalog order", (search, titles) => {
    const reports = ["Tireoide com Doppler", "Obstétrico 1º trimestre", "Ecocardiograma Fetal"].map((title) => ({ title }));
    expect(matchingReports(reports, search).map((r) => r.title)).toEqual(titles);
  });
});

describe("a sample's original", () => {
  it.each([
    ["image/jpeg", { kind: "image", url: "data:image/jpeg;base64,/9j/" }],
    ["Image/PNG; charset=binary", { kind: "image", url: "data:image/png;base64,/9j/" }],
    ["image/webp", { kind: "image", url: "data:image/webp;base64,/9j/" }],
    // Decoded as pictures by other means, or not pictures at all: never shown.
    ["image/svg+xml", { kind: "other" }],
    ["image/gif", { kind: "other" }],
    ["text/html", { kind: "other" }],
    ["application/octet-stream", { kind: "other" }],
  ])("of type %j is %j", (mime_type, original) => expect(sampleOriginal({ mime_type, base64: "/9j/" })).toEqual(original));

  it("decodes a PDF's bytes and refuses text that is not base64", () => {
    expect(sampleOriginal({ mime_type: "application/pdf", base64: PDF_BASE64 })).toEqual({
      kind: "pdf",
      data: new TextEncoder().encode("%PDF-1.4"),
    });
    for (const base64 of ["/9j", "/9j/\"", "a,b="]) expect(() => sampleOriginal({ mime_type: "image/png", base64 })).toThrow();
  });
});

/** Every service a test does not script answers at once with a calm training. */
function screen(services: Partial<TrainingServices> = {}, pageCount = 3) {
  const renderer = fakeRenderer(() => pageCount);
  const all: TrainingServices = {
    getTraining: vi.fn(async () => training("incorporated")),
    pickFiles: vi.fn(async () => []),
    upload: vi.fn(async () => training("queued")),
    discardFile: vi.fn(async () => undefined),
    trainingFile: vi.fn(async () => ({ mime_type: "image/jpeg", base64: "/9j/" })),
    retry: vi.fn(async () => undefined),
    ...services,
  };
  return { state: new TrainingState(all, renderer.open), services: all, renderer };
}

describe("polling", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** Each get_training call waits for the test to answer it. */
  function scripted() {
    const replies: Deferred<Training>[] = [];
    const getTraining = vi.fn((_kind: string) => {
      const reply = deferred<Training>();
      replies.push(reply);
      return reply.promise;
    });
    return { replies, getTraining };
  }

  it("loads a chosen kind at once and reloads every 2 s only while a sample is queued or processing", async () => {
    const { replies, getTraining } = scripted();
    const { state } = screen({ getTraining });
    state.chooseKind("tireoide");
    expect(getTraining.mock.calls).toEqual([["tireoide"]]);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(getTraining).toHaveBeenCalledTimes(1); // nothing held yet: a tick does nothing
    replies[0].resolve(training("queued"));
    await vi.advanceTimersByTimeAsync(1_999);
    expect(getTraining).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(getTraining).toHaveBeenCalledTimes(2);
    // A tick does not wait for the load before it.
    await vi.advanceTimersByTimeAsync(2_000);
    expect(getTraining).toHaveBeenCalledTimes(3);
    replies[2].resolve(training("incorporated"));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(getTraining).toHaveBeenCalledTimes(3);
    expect(state.training?.samples[0].status).toBe("incorporated");
  });

  it("applies only a reply newer than the last one applied", async () => {
    const { replies, getTraining } = scripted();
    const { state } = screen({ getTraining });
    state.chooseKind("tireoide");
    replies[0].resolve(training("processing"));
    await vi.advanceTimersByTimeAsync(4_000);
    expect(replies).toHaveLength(3);
    replies[2].resolve(training("incorporated"));
    await vi.advanceTimersByTimeAsync(0);
    replies[1].resolve(training("processing"));
    await vi.advanceTimersByTimeAsync(0);
    expect(state.training?.samples[0].status).toBe("incorporated");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(replies).toHaveLength(3);
  });

  it("stops on a kind change and drops the old kind's replies", async () => {
    const { replies, getTraining } = scripted();
    const { state } = screen({ getTraining });
    state.chooseKind("tireoide");
    replies[0].resolve(training("queued"));
    await vi.advanceTimersByTimeAsync(2_000);
    state.chooseKind("mamas");
    expect(getTraining.mock.calls.map((c) => c[0])).toEqual(["tireoide", "tireoide", "mamas"]);
    replies[1].resolve(training("queued"));
    await vi.advanceTimersByTimeAsync(0);
    expect(state.training).toBeNull();
    replies[2].resolve(training("incorporated"));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(getTraining).toHaveBeenCalledTimes(3);
    state.chooseKind("");
    expect([state.reportKind, state.training]).toEqual(["", null]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(getTraining).toHaveBeenCalledTimes(3);
  });

  it("stops when the screen is left, and shows nothing arriving later", async () => {
    const { replies, getTraining } = scripted();
    const { state } = screen({ getTraining });
    state.chooseKind("tireoide");
    replies[0].resolve(training("queued"));
    await vi.advanceTimersByTimeAsync(2_000);
    state.dispose();
    replies[1].reject({ code: "network_error", message: "Sem rede." });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(getTraining).toHaveBeenCalledTimes(2);
    expect(state.loadError).toBe("");
  });

  it("a failed load shows its message and keeps the last training; trying again clears it", async () => {
    const { replies, getTraining } = scripted();
    const { state } = screen({ getTraining });
    state.chooseKind("tireoide");
    replies[0].resolve(training("processing"));
    await vi.advanceTimersByTimeAsync(2_000);
    replies[1].reject({ code: "network_error", message: "Sem rede." });
    await vi.advanceTimersByTimeAsync(0);
    expect([state.loadError, state.training?.samples.length]).toEqual(["Sem rede.", 1]);
    void state.load();
    replies[2].resolve(training("incorporated"));
    await vi.advanceTimersByTimeAsync(0);
    expect([state.loadError, state.training?.samples[0].status]).toEqual(["", "incorporated"]);
  });

  it("an upload that comes back queued starts polling; a load sent before it cannot hide the new sample", async () => {
    const { replies, getTraining } = scripted();
    const { state } = screen({ getTraining, pickFiles: async () => [staged("f1")] });
    state.chooseKind("tireoide");
    void state.load(); // still on its way when the upload's reply arrives
    replies[0].resolve(training("incorporated"));
    await vi.advanceTimersByTimeAsync(2_000);
    expect(getTraining).toHaveBeenCalledTimes(2);
    await state.upload();
    replies[1].resolve(training("incorporated"));
    await vi.advanceTimersByTimeAsync(0);
    expect(state.training?.samples[0].status).toBe("queued");
    await vi.advanceTimersByTimeAsync(2_000);
    expect(getTraining).toHaveBeenCalledTimes(3);
  });
});

describe("uploading", () => {
  it.each([
    ["a cancelled dialog sends nothing", async () => [], async () => training("queued"), [], ""],
    ["picked files are uploaded, then released", async () => [staged("a"), staged("b")], async () => training("queued"), ["a", "b"], ""],
    [
      "a refused pick shows its message",
      async () => Promise.reject({ code: "invalid_file", message: "Selecione até 5 imagens ou PDFs, somando no máximo 12 MB." }),
      async () => training("queued"),
      [],
      "Selecione até 5 imagens ou PDFs, somando no máximo 12 MB.",
    ],
    [
      "a refused upload shows its message and still releases the files",
      async () => [staged("a")],
      async () => Promise.reject({ code: "invalid_file", message: "Selecione os arquivos novamente." }),
      ["a"],
      "Selecione os arquivos novamente.",
    ],
  ])("%s", async (_, pickFiles, upload, released, error) => {
    const { state, services } = screen({ pickFiles: vi.fn(pickFiles), upload: vi.fn(upload) });
    state.chooseKind("tireoide");
    await state.upload();
    expect(services.pickFiles).toHaveBeenCalledWith([]);
    expect((services.upload as ReturnType<typeof vi.fn>).mock.calls).toEqual(released.length ? [[released, "tireoide"]] : []);
    expect((services.discardFile as ReturnType<typeof vi.fn>).mock.calls).toEqual(released.map((id) => [id]));
    expect([state.loadError, state.uploading]).toEqual([error, false]);
    state.dispose();
  });

  it("runs one upload at a time, waits for every release, and ignores failing ones", async () => {
    const [a, b] = [deferred<undefined>(), deferred<undefined>()];
    const queue = [a, b];
    const discardFile = vi.fn(() => queue.shift()!.promise);
    const { state, services } = screen({ pickFiles: vi.fn(async () => [staged("a"), staged("b")]), discardFile });
    state.chooseKind("tireoide");
    const first = state.upload();
    await state.upload();
    expect(services.pickFiles).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(discardFile).toHaveBeenCalledTimes(2));
    expect(state.uploading).toBe(true);
    a.reject({ code: "x", message: "x" });
    b.resolve(undefined);
    await first;
    expect(state.uploading).toBe(false);
    state.dispose();
  });
});

describe("a sample's view", () => {
  it("shows an image sample as a data address", async () => {
    const { state } = screen();
    await state.openSampleView(sample("incorporated"));
    expect([state.sampleImageUrl, state.samplePages, state.sampleError]).toEqual(["data:image/jpeg;base64,/9j/", [], ""]);
  });

  it("shows at most the first 10 pages of a PDF sample", async () => {
    const { state, renderer } = screen({ trainingFile: async () => ({ mime_type: "application/pdf", base64: PDF_BASE64 }) }, 25);
    await state.openSampleView(sample("incorporated"));
    expect(renderer.opened).toEqual([{ data: new TextEncoder().encode("%PDF-1.4") }]);
    expect(state.samplePages.map((p) => (p as { number: number }).number)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    state.closeSample();
    await vi.waitFor(() => expect(renderer.destroyed).toHaveLength(1));
    expect([state.openSample, state.samplePages]).toEqual([null, []]);
  });

  it("shows only the last sample opened, and releases the document of the one before", async () => {
    const files: Deferred<TrainingFile>[] = [];
    const trainingFile = vi.fn(() => {
      files.push(deferred<TrainingFile>());
      return files.at(-1)!.promise;
    });
    const { state, renderer } = screen({ trainingFile });
    void state.openSampleView(sample("incorporated", 1));
    const second = state.openSampleView(sample("review", 2));
    await vi.waitFor(() => expect(files).toHaveLength(2));
    files[1].resolve({ mime_type: "application/pdf", base64: PDF_BASE64 });
    await second;
    files[0].resolve({ mime_type: "image/png", base64: "/9j/" });
    await vi.waitFor(() => expect(state.samplePages).toHaveLength(3));
    expect([state.openSample?.id, state.sampleImageUrl]).toEqual([sample("review", 2).id, ""]);
    void state.openSampleView(sample("failed", 3));
    await vi.waitFor(() => expect(renderer.destroyed).toHaveLength(1));
  });

  it.each([
    ["a download failure", async () => Promise.reject({ code: "invalid_file", message: "Referência muito grande." }), "Referência muito grande.", ""],
    ["a type neither PDF nor image", async () => ({ mime_type: "text/plain", base64: "" }), "", ""],
  ])("%s", async (_, trainingFile, error, url) => {
    const { state } = screen({ trainingFile });
    await state.openSampleView(sample("incorporated"));
    expect([state.sampleError, state.sampleImageUrl, state.samplePages]).toEqual([error, url, []]);
  });

  it("drops a file that arrives after going back to the samples or leaving the screen", async () => {
    for (const leave of ["closeSample", "dispose"] as const) {
      const file = deferred<TrainingFile>();
      const { state } = screen({ trainingFile: () => file.promise });
      const opening = state.openSampleView(sample("incorporated"));
      state[leave]();
      file.resolve({ mime_type: "image/jpeg", base64: "/9j/" });
      await opening;
      expect(state.sampleImageUrl).toBe("");
    }
  });

  it.each([
    ["accepted", (answer: Deferred<unknown>) => answer.resolve(undefined)],
    ["refused", (answer: Deferred<unknown>) => answer.reject({ code: "server_error", message: "O servidor não conseguiu concluir a solicitação." })],
  ])("asks for one new analysis at a time; a late reply (%s) leaves the sample opened since alone", async (_, reply) => {
    const answer = deferred<unknown>();
    const retry = vi.fn((_id: string) => answer.promise);
    const { state } = screen({ retry });
    state.chooseKind("tireoide");
    await state.openSampleView(sample("failed", 1));
    const first = state.retrySample(sample("failed", 1));
    expect(state.retryingId).toBe(sample("failed", 1).id);
    await state.retrySample(sample("failed", 1));
    expect(retry.mock.calls).toEqual([[sample("failed", 1).id]]);
    state.closeSample();
    await state.openSampleView(sample("failed", 2));
    reply(answer);
    await first;
    expect([state.openSample?.id, state.sampleError, state.retryingId]).toEqual([sample("failed", 2).id, "", null]);
    state.dispose();
  });

  it("asks for a new analysis, then closes the sample and reloads; a refusal stays in the sample view", async () => {
    const retry = vi.fn<(id: string) => Promise<unknown>>();
    const { state, services } = screen({ retry });
    state.chooseKind("tireoide");
    await state.openSampleView(sample("failed"));
    retry.mockRejectedValueOnce({ code: "server_error", message: "O servidor não conseguiu concluir a solicitação." });
    await state.retrySample(sample("failed"));
    expect([state.openSample?.id, state.sampleError]).toEqual([sample("failed").id, "O servidor não conseguiu concluir a solicitação."]);
    retry.mockResolvedValueOnce(undefined);
    await state.retrySample(sample("failed"));
    expect(state.openSample).toBeNull();
    expect(services.getTraining).toHaveBeenCalledTimes(2);
    state.dispose();
  });
});
