import { describe, expect, it, vi } from "vitest";
import { ReportKindPicker, type PickerHandOver } from "./new-report";
import { stagedFile } from "../testing/review-fixtures";
import { placeholderPatient } from "../review/draft";

function setup(initialDraft: PickerHandOver | null, guide: () => Promise<{ guide: string | null }>) {
  const discarded: string[] = [];
  const prepared: PickerHandOver[] = [];
  const getTraining = vi.fn(guide);
  const picker = new ReportKindPicker(initialDraft, { getTraining, discardFile: async (id) => void discarded.push(id) }, (h) => prepared.push(h));
  return { picker, discarded, prepared, getTraining };
}

const handedBack = (): PickerHandOver => ({ mode: "automatic", reportKind: "obstetrico", patient: placeholderPatient(), files: [stagedFile(), stagedFile()] });

describe("ReportKindPicker", () => {
  it.each([
    ["a learned guide", "{\"training_version\":1}", { initialStyleGuide: "{\"training_version\":1}" }],
    ["an empty guide", "", {}],
    ["no guide", null, {}],
  ])("prepares a manual hand-over with %s", async (_, guide, extra) => {
    const { picker, prepared } = setup(null, async () => ({ guide }));
    await picker.choose("abdome");
    expect(prepared).toEqual([{ ...extra, blankEditor: true, mode: "manual", reportKind: "abdome", patient: placeholderPatient() }]);
  });

  it("ignores a choice while preparing; a failure offers a retry of the same kind", async () => {
    let fail = true;
    const { picker, prepared, getTraining } = setup(null, async () => {
      if (fail) throw { code: "network_error", message: "x" };
      return { guide: null };
    });
    const first = picker.choose("abdome");
    await picker.choose("mamas");
    await first;
    expect(getTraining).toHaveBeenCalledTimes(1);
    expect(picker.view).toEqual({ preparing: null, failedKind: "abdome" });
    expect(prepared).toEqual([]);
    fail = false;
    await picker.retry();
    expect(getTraining).toHaveBeenLastCalledWith("abdome");
    expect(prepared.map((h) => h.reportKind)).toEqual(["abdome"]);
  });

  it("releases handed-back files once, when a kind is prepared", async () => {
    const initial = handedBack();
    const { picker, discarded } = setup(initial, async () => ({ guide: null }));
    await picker.choose("abdome");
    picker.dispose();
    expect(discarded).toEqual(initial.files!.map((f) => f.id));
  });

  it("releases handed-back files once when removed before; a late answer prepares nothing", async () => {
    const initial = handedBack();
    let answer!: (value: { guide: string | null }) => void;
    const { picker, discarded, prepared } = setup(initial, () => new Promise((resolve) => (answer = resolve)));
    const choice = picker.choose("abdome");
    picker.dispose();
    picker.dispose();
    answer({ guide: null });
    await choice;
    expect(discarded).toHaveLength(2);
    expect(prepared).toEqual([]);
  });

  it("a manual hand-over's files are not the picker's", () => {
    const { picker, discarded } = setup({ ...handedBack(), mode: "manual" }, async () => ({ guide: null }));
    picker.dispose();
    expect(discarded).toEqual([]);
  });
});
