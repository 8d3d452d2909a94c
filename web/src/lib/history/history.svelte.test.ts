import { describe, expect, it, vi } from "vitest";
import { historyRowDetail, issuedAt, rectificationLabel, reportKindTitle } from "./history";
import { HistoryState, type HistoryServices } from "./history.svelte";
import type { HistoryEntry, ReportPdfHandle } from "../shapes";
import { deferred, settle } from "../testing/deferred";
import { historyEntryFixture } from "../testing/fixtures";

const row = (over: Partial<HistoryEntry> = {}): HistoryEntry =>
  historyEntryFixture({ report_kind: "obstetrico_1tri", ga_display: "12s 3d", month_sequence: 1, created_at: "2026-03-10T02:30:00Z", ...over });
const handle = (n: number): ReportPdfHandle => {
  const id = `00000000-0000-4000-8000-00000000000${n}`;
  return { handle: id, url: `sormavine-pdf://localhost/${id}`, reportId: id, fileName: `laudo-${id}.pdf`, chargedCents: null, balanceCents: null };
};

describe("a history row", () => {
  it.each([
    ["adendo", "Adendo"],
    ["correcao", "Correção"],
    ["retratacao", "Retratação"],
    ["Adendo", "Retificação"],
    ["toString", "Retificação"],
    ["", "Retificação"],
  ])("rectification %j reads %j", (kind, label) => expect(rectificationLabel(kind)).toBe(label));

  it.each([
    // São Paulo keeps UTC-3 all year, whatever zone the machine runs in.
    ["2026-03-10T02:30:00Z", "9 de mar. de 2026, 23:30"],
    ["2026-12-31T23:59:00-03:00", "31 de dez. de 2026, 23:59"],
    ["2027-01-01T02:59:00Z", "31 de dez. de 2026, 23:59"],
    [null, "Data indisponível"],
    ["not a date", "Data indisponível"],
  ])("issued at %j reads %j", (createdAt, text) => expect(issuedAt(createdAt).replace(/\u202f/g, " ")).toBe(text));

  it.each([
    [{}, "12s 3d · 9 de mar. de 2026, 23:30"],
    [{ ga_display: null, created_at: null }, "IG não informada · Data indisponível"],
    [{ rectification: "correcao" }, "12s 3d · 9 de mar. de 2026, 23:30 · Correção"],
    [{ rectification: "outra" }, "12s 3d · 9 de mar. de 2026, 23:30 · Retificação"],
  ])("with %j its second line is %j", (over, text) => expect(historyRowDetail(row(over)).replace(/\u202f/g, " ")).toBe(text));

  it.each([
    ["obstetrico_1tri", "Obstétrico 1º trimestre"],
    [null, "Laudo"],
    ["desconhecido", "Laudo"],
  ])("kind %j is titled %j", (kind, title) => {
    const schema = { reports: [{ report_kind: "obstetrico_1tri", title: "Obstétrico 1º trimestre" }] } as never;
    expect(reportKindTitle(schema, kind)).toBe(title);
    expect(reportKindTitle(undefined, kind)).toBe("Laudo");
  });
});

function history(services: Partial<HistoryServices> = {}) {
  const discard = vi.fn(async () => undefined);
  const state = new HistoryState(
    { reports: async () => ({ reports: [row()] }), open: async () => handle(1), ...services },
    discard,
  );
  return { state, discard };
}

describe("the history screen", () => {
  it("loads the rows, and keeps them when a reload fails", async () => {
    const replies = [Promise.resolve({ reports: [row()] }), Promise.reject({ code: "network_error", message: "Sem rede." })];
    const { state } = history({ reports: () => replies.shift()! });
    await state.load();
    expect([state.entries.length, state.loading, state.error]).toEqual([1, false, ""]);
    await state.load();
    expect([state.entries.length, state.loading, state.error]).toEqual([1, false, "Sem rede."]);
  });

  it("opens one row at a time and shows the failure of an opening above the list", async () => {
    const first = deferred<ReportPdfHandle>();
    const open = vi.fn(() => first.promise);
    const { state } = history({ open });
    const opening = state.open(row({ id: "a" }));
    void state.open(row({ id: "b" }));
    expect([state.openingId, open.mock.calls]).toEqual(["a", [["a"]]]);
    first.reject({ code: "report_copy_unavailable", message: "Não foi possível abrir esta cópia agora." });
    await opening;
    expect([state.openingId, state.pdf, state.error]).toEqual([null, null, "Não foi possível abrir esta cópia agora."]);

    open.mockResolvedValueOnce(handle(2));
    await state.open(row());
    expect([state.pdf?.handle, state.error]).toEqual([handle(2).handle, ""]);
    state.closePdf();
    expect(state.pdf).toBeNull();
  });

  it("releases at once a PDF that arrives after the screen is gone, and drops late lists", async () => {
    const pdf = deferred<ReportPdfHandle>();
    const list = deferred<{ reports: HistoryEntry[] }>();
    const { state, discard } = history({ open: () => pdf.promise, reports: () => list.promise });
    void state.load();
    void state.open(row());
    state.dispose();
    pdf.resolve(handle(3));
    list.resolve({ reports: [row()] });
    await settle();
    expect(discard.mock.calls).toEqual([[handle(3).handle]]);
    expect([state.pdf, state.entries]).toEqual([null, []]);
  });
});
