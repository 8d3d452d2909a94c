import { describe, expect, it } from "vitest";
import {
  addMonths,
  ageBetween,
  ageText,
  BRAZILIAN_STATES,
  cnpjError,
  cnpjMask,
  compareDates,
  cpfError,
  cpfMask,
  dateMask,
  formatCents,
  formatCpf,
  formatIsoDate,
  isBrazilianStateCode,
  isValidCnpj,
  isValidCpf,
  maskedDateError,
  maskedDateToIso,
  parseIsoDate,
  phoneNumberMask,
  cpfDigitsDiffer,
  shortName,
} from ".";
import { maskEdit } from "./edit";

describe("the environment", () => {
  it("runs in a time zone with daylight saving, so the date rules below are shown not to lean on it", () => {
    expect(new Date(2024, 0, 15).getTimezoneOffset()).not.toBe(new Date(2024, 6, 15).getTimezoneOffset());
  });
});

describe("BRAZILIAN_STATES", () => {
  it("lists the 27 units in their order", () => {
    expect(BRAZILIAN_STATES).toHaveLength(27);
    expect(BRAZILIAN_STATES.map((s) => s.code).join(" ")).toBe(
      "AC AL AP AM BA CE DF ES GO MA MT MS MG PA PB PR PE PI RJ RN RS RO RR SC SP SE TO",
    );
    expect(BRAZILIAN_STATES[24]).toEqual({ code: "SP", name: "São Paulo" });
  });
  it.each([
    ["SP", true],
    ["TO", true],
    ["sp", false],
    ["", false],
    ["XX", false],
    [null, false],
  ])("accepts %s as a code: %s", (code, ok) => expect(isBrazilianStateCode(code)).toBe(ok));
});

describe("CPF", () => {
  it.each([
    ["", ""],
    ["1", "1"],
    ["123", "123"],
    ["1234", "123.4"],
    ["1234567", "123.456.7"],
    ["1234567890", "123.456.789-0"],
    ["12345678901", "123.456.789-01"],
    ["123456789012", "123.456.789-01"],
    ["123.456.789-09", "123.456.789-09"],
    ["abc 12-3", "123"],
    ["١٢٣", ""],
  ])("cpfMask(%j) = %j", (input, expected) => expect(cpfMask(input)).toBe(expected));

  it.each([
    ["12345678909", "123.456.789-09"],
    [null, "não informado"],
    [12345678909, "não informado"],
    ["", "não informado"],
    ["sem dígitos", "não informado"],
  ])("formatCpf(%j) = %j", (input, expected) => expect(formatCpf(input)).toBe(expected));

  it("formatCpf takes a fallback", () => expect(formatCpf(undefined, "—")).toBe("—"));

  it.each([
    ["529.982.247-25", true],
    ["52998224725", true],
    ["529982247250000", true],
    ["12345678909", true],
    ["52998224724", false],
    ["52998224715", false],
    ["5299822472", false],
    ["11111111111", false],
    ["00000000000", false],
    ["", false],
  ])("isValidCpf(%j) = %s", (input, ok) => expect(isValidCpf(input)).toBe(ok));
});

describe("CPF fields", () => {
  it.each([
    ["", undefined],
    ["...-", undefined],
    ["123.45", "Complete os 11 dígitos do CPF."],
    ["529.982.247-2", "Complete os 11 dígitos do CPF."],
    ["111.111.111-11", "CPF inválido."],
    ["529.982.247-24", "CPF inválido."],
    ["529.982.247-25", undefined],
    ["52998224725", undefined],
  ])("cpfError(%j) = %j", (input, expected) => expect(cpfError(input)).toBe(expected));

  it.each([
    ["529.982.247-25", "52998224725", false],
    ["52998224725", "529 982 247 25", false],
    ["529.982.247-25", "529.982.247-24", true],
    // Every digit counts, not only the first eleven.
    ["529.982.247-250", "52998224725", true],
    ["529.982.247-25", null, true],
    ["529.982.247-25", undefined, true],
    // A text without digits and an absent CPF have the same digits: none.
    ["---", null, false],
    ["não informado", "", false],
    ["não informado", "52998224725", true],
  ])("cpfDigitsDiffer(%j, %j) = %s", (read, other, differ) => expect(cpfDigitsDiffer(read, other)).toBe(differ));
});

describe("CNPJ", () => {
  it.each([
    ["", ""],
    ["11", "11"],
    ["112", "11.2"],
    ["11222333", "11.222.333"],
    ["112223330", "11.222.333/0"],
    ["1122233300018", "11.222.333/0001-8"],
    ["112223330001810", "11.222.333/0001-81"],
    ["11.222.333/0001-81", "11.222.333/0001-81"],
    // Letters are kept, in capitals, in the first twelve places only.
    ["12abc3450 1de35", "12.ABC.345/01DE-35"],
    ["12ABC34501DEXY35", "12.ABC.345/01DE-35"],
    ["ç-é 1", "1"],
  ])("cnpjMask(%j) = %j", (input, expected) => expect(cnpjMask(input)).toBe(expected));

  it.each([
    ["11.222.333/0001-81", true],
    ["11222333000181", true],
    ["11.222.333/0001-80", false],
    ["11.222.333/0001-18", false],
    ["12.ABC.345/01DE-35", true],
    ["12.ABC.345/01DE-36", false],
    ["00.000.000/0000-00", false],
    ["11.111.111/1111-11", false],
    ["11.222.333/0001-8", false],
  ])("isValidCnpj(%j) = %s", (input, ok) => expect(isValidCnpj(input)).toBe(ok));

  it.each([
    ["", undefined],
    ["11.222", "Complete os 14 caracteres do CNPJ."],
    ["11.222.333/0001-80", "CNPJ inválido."],
    ["11.222.333/0001-81", undefined],
  ])("cnpjError(%j) = %j", (input, expected) => expect(cnpjError(input)).toBe(expected));
});

describe("telephone numbers", () => {
  it.each([
    ["", ""],
    ["1", "(1"],
    ["11", "(11"],
    ["113", "(11) 3"],
    ["113333", "(11) 3333"],
    ["1133334", "(11) 3333-4"],
    ["1133334444", "(11) 3333-4444"],
    ["11933334444", "(11) 93333-4444"],
    ["119333344449", "(11) 93333-4444"],
    ["+55 11 93333-4444", "(11) 93333-4444"],
    ["+55 (11) 3333-4444", "(11) 3333-4444"],
    ["tel", ""],
  ])("phoneNumberMask(%j) = %j", (input, expected) => expect(phoneNumberMask(input)).toBe(expected));
});

describe("dates typed as day/month/year", () => {
  it.each([
    ["", undefined],
    ["31/02", "Complete a data de nascimento."],
    ["31/02/2020", "Informe uma data de nascimento válida."],
    ["29/02/2020", undefined],
  ])("maskedDateError(%j) = %j", (input, expected) => expect(maskedDateError(input)).toBe(expected));

  it.each([
    ["", ""],
    ["3", "3"],
    ["31", "31"],
    ["310", "31/0"],
    ["3104", "31/04"],
    ["31042", "31/04/2"],
    ["31042024", "31/04/2024"],
    ["3104202499", "31/04/2024"],
    ["31/04/2024", "31/04/2024"],
  ])("dateMask(%j) = %j", (input, expected) => expect(dateMask(input)).toBe(expected));

  it.each([
    ["29/02/2024", "2024-02-29"],
    ["29/02/2023", undefined],
    ["31/04/2024", undefined],
    ["01/01/2000", "2000-01-01"],
    ["29/02/1900", undefined],
    ["29/02/2000", "2000-02-29"],
    ["00/01/2000", undefined],
    ["1/01/2000", undefined],
    ["01/01/2000 ", undefined],
    ["01-01-2000", undefined],
  ])("maskedDateToIso(%j) = %j", (input, expected) => expect(maskedDateToIso(input)).toBe(expected));
});

describe("ISO dates", () => {
  it.each([
    ["2024-02-29", { year: 2024, month: 2, day: 29 }],
    ["2024-05-01T23:30:00-03:00", { year: 2024, month: 5, day: 1 }],
    ["2023-02-29", undefined],
    ["2024-13-01", undefined],
    ["24-01-01", undefined],
    [20240101, undefined],
    [null, undefined],
  ])("parseIsoDate(%j)", (input, expected) => expect(parseIsoDate(input)).toEqual(expected));

  it.each([
    ["2024-03-10", "10/03/2024"],
    // The date part as written: no conversion to any zone.
    ["2024-11-03T23:30:00-03:00", "03/11/2024"],
    ["2024-03-10T01:30:00+14:00", "10/03/2024"],
    ["2024-03-10T00:00:00Z", "10/03/2024"],
    ["", "Sem dado"],
    [undefined, "Sem dado"],
  ])("formatIsoDate(%j) = %j", (input, expected) => expect(formatIsoDate(input)).toBe(expected));

  it("formatIsoDate takes a fallback", () => expect(formatIsoDate("x", "—")).toBe("—"));

  it.each([
    [{ year: 2024, month: 1, day: 31 }, 1, { year: 2024, month: 2, day: 29 }],
    [{ year: 2023, month: 1, day: 31 }, 1, { year: 2023, month: 2, day: 28 }],
    [{ year: 2024, month: 3, day: 31 }, -1, { year: 2024, month: 2, day: 29 }],
    [{ year: 2024, month: 1, day: 15 }, -1, { year: 2023, month: 12, day: 15 }],
    [{ year: 2024, month: 1, day: 15 }, -25, { year: 2021, month: 12, day: 15 }],
    [{ year: 2020, month: 2, day: 29 }, 12, { year: 2021, month: 2, day: 28 }],
    [{ year: 2020, month: 2, day: 29 }, 48, { year: 2024, month: 2, day: 29 }],
    [{ year: 2024, month: 12, day: 31 }, 0, { year: 2024, month: 12, day: 31 }],
  ])("addMonths(%j, %i)", (date, months, expected) => expect(addMonths(date, months)).toEqual(expected));

  it("compareDates orders by year, month, day", () => {
    const d = (year: number, month: number, day: number) => ({ year, month, day });
    expect(compareDates(d(2024, 1, 1), d(2024, 1, 1))).toBe(0);
    expect(Math.sign(compareDates(d(2023, 12, 31), d(2024, 1, 1)))).toBe(-1);
    expect(Math.sign(compareDates(d(2024, 2, 1), d(2024, 1, 31)))).toBe(1);
    expect(Math.sign(compareDates(d(2024, 1, 2), d(2024, 1, 1)))).toBe(1);
  });
});

describe("ages", () => {
  it.each([
    ["2020-02-29", "2021-02-28", { years: 1, months: 0, days: 0 }],
    ["2020-01-31", "2020-03-01", { years: 0, months: 1, days: 1 }],
    ["2020-02-29", "2024-02-29", { years: 4, months: 0, days: 0 }],
    // The previous anniversary is clamped to 28 February 2023, and the months count from it.
    ["2020-02-29", "2024-02-28", { years: 3, months: 12, days: 0 }],
    ["1990-05-20", "2024-05-19", { years: 33, months: 11, days: 29 }],
    ["2024-05-01", "2024-05-01", { years: 0, months: 0, days: 0 }],
    // Across the spring and autumn clock changes of zones with daylight saving.
    ["2024-03-09", "2024-03-11", { years: 0, months: 0, days: 2 }],
    ["2024-10-31", "2024-11-04", { years: 0, months: 0, days: 4 }],
    ["2024-02-10", "2024-03-31", { years: 0, months: 1, days: 21 }],
    ["2024-02-10T23:00:00-03:00", "2024-03-10T00:30:00+01:00", { years: 0, months: 1, days: 0 }],
    ["2024-05-02", "2024-05-01", undefined],
    ["2023-02-29", "2024-05-01", undefined],
    ["2024-05-01", null, undefined],
  ])("ageBetween(%j, %j)", (birth, reference, expected) => expect(ageBetween(birth, reference)).toEqual(expected));

  it.each([
    ["2023-01-10", "2024-02-10", "1 ano e 1 mês"],
    ["2024-01-10", "2024-06-10", "0 anos e 5 meses"],
    ["2020-01-10", "2024-03-25", "4 anos e 2 meses"],
    ["2024-06-10", "2024-01-10", undefined],
  ])("ageText(%j, %j) = %j", (birth, reference, expected) => expect(ageText(birth, reference)).toBe(expected));
});

describe("money", () => {
  it.each([
    [undefined, "—"],
    [null, "—"],
    [0, "R$\u00a00,00"],
    [5, "R$\u00a00,05"],
    [123456, "R$\u00a01.234,56"],
    [100000000, "R$\u00a01.000.000,00"],
    [-990, "-R$\u00a09,90"],
  ])("formatCents(%j) = %j", (cents, expected) => expect(formatCents(cents)).toBe(expected));
});

describe("names", () => {
  it.each([
    ["Ana Lúcia Pereira da Silva", "Ana Lúcia Pereira"],
    ["  Ana\t\tLúcia  ", "Ana Lúcia"],
    ["Ana\u00a0Lúcia\u3000Pereira\u2003Silva", "Ana Lúcia Pereira"],
    ["\u0085Ana\u0085Lúcia", "Ana Lúcia"],
    ["Ana\ufeffLúcia", "Ana\ufeffLúcia"],
    ["", ""],
    ["   ", ""],
  ])("shortName(%j) = %j", (name, expected) => expect(shortName(name)).toBe(expected));
});

describe("masking while typing", () => {
  it.each([
    // text as the field holds it after the keystroke, caret, masked text, caret after
    ["529.9822", 8, cpfMask, "529.982.2", 9],
    ["5291.982.2", 4, cpfMask, "529.198.22", 5],
    ["529.92.2", 5, cpfMask, "529.922", 5],
    ["529.982.247-25", null, cpfMask, "529.982.247-25", 14],
    ["", 0, cpfMask, "", 0],
    ["12abc", 5, cnpjMask, "12.ABC", 6],
  ])("%j with the caret at %j", (text, caret, mask, masked, after) => {
    const letters = mask === cnpjMask ? /[0-9A-Za-z]/ : undefined;
    expect(maskEdit(text, caret, mask, letters)).toEqual({ text: masked, caret: after });
  });
});
