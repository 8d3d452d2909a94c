import { describe, expect, it } from "vitest";
import type { Issue } from "../shapes/validation";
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
} from "./parts";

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
  // The references dialog of this report lists these two settings.
  const listed = new Set(["references.efw_reference", "references.doppler_reference"]);
  it.each([
    [issue("clinic", []), { label: "Abrir Clínica", kind: "navigate", route: "clinic" }],
    [issue("profile", ["crm"]), { label: "Abrir Perfil", kind: "navigate", route: "settings" }],
    [issue("patient", ["references.efw_reference"]), { label: "Rever paciente", kind: "back" }],
    [issue("review", ["bpd", "references.efw_reference", "references.doppler_reference"]), { label: "Abrir referências", kind: "references", key: "references.efw_reference" }],
    [issue("review", ["references.crl_reference", "references.doppler_reference"]), { label: "Abrir referências", kind: "references", key: "references.doppler_reference" }],
    // The dialog could not show it: no button that would open nothing.
    [issue("review", ["references.crl_reference"]), null],
    [issue("review", ["bpd"]), null],
    [issue("elsewhere", []), null],
  ])("%j offers %j", (given, action) => expect(noticeAction(given, listed)).toEqual(action));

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
