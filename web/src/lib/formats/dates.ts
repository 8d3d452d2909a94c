// Calendar dates as the physician types and reads them. Nothing here uses the
// machine's local time: a date is three numbers, and day counts are taken on
// UTC midnights.
import { daysInMonth, isRealDay } from "../calendar";

export type CalendarDate = { year: number; month: number; day: number };
export type Age = { years: number; months: number; days: number };

/** dd/mm/yyyy, growing as digits are typed. */
export function dateMask(value: string): string {
  const d = value.replace(/[^0-9]/g, "").slice(0, 8);
  if (d.length <= 2) return d;
  if (d.length <= 4) return `${d.slice(0, 2)}/${d.slice(2)}`;
  return `${d.slice(0, 2)}/${d.slice(2, 4)}/${d.slice(4)}`;
}

export function maskedDateToIso(value: string): string | undefined {
  const match = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(value);
  if (!match) return undefined;
  const [, day, month, year] = match;
  if (!isRealDay(Number(year), Number(month), Number(day))) return undefined;
  return `${year}-${month}-${day}`;
}

/** The calendar date at the start of an ISO text; a date-time is accepted as its date. */
export function parseIsoDate(value: unknown): CalendarDate | undefined {
  if (typeof value !== "string") return undefined;
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(value);
  if (!match) return undefined;
  const date = { year: Number(match[1]), month: Number(match[2]), day: Number(match[3]) };
  return isRealDay(date.year, date.month, date.day) ? date : undefined;
}

const twoDigits = (n: number) => String(n).padStart(2, "0");

export function formatIsoDate(value: unknown, fallback = "Sem dado"): string {
  const date = parseIsoDate(value);
  return date ? `${twoDigits(date.day)}/${twoDigits(date.month)}/${date.year}` : fallback;
}

export function addMonths(date: CalendarDate, months: number): CalendarDate {
  const total = date.year * 12 + date.month - 1 + months;
  const year = Math.floor(total / 12);
  const month = total - year * 12 + 1;
  return { year, month, day: Math.min(date.day, daysInMonth(year, month)) };
}

export function compareDates(a: CalendarDate, b: CalendarDate): number {
  return a.year - b.year || a.month - b.month || a.day - b.day;
}

const DAY_MS = 86_400_000;
function utcMidnight(date: CalendarDate): number {
  const at = new Date(0);
  at.setUTCFullYear(date.year, date.month - 1, date.day);
  return at.getTime();
}

export function ageBetween(birth: unknown, reference: unknown): Age | undefined {
  const born = parseIsoDate(birth);
  const ref = parseIsoDate(reference);
  if (!born || !ref || compareDates(born, ref) > 0) return undefined;

  let years = ref.year - born.year;
  let anniversary = addMonths(born, years * 12);
  if (compareDates(anniversary, ref) > 0) {
    years -= 1;
    anniversary = addMonths(born, years * 12);
  }

  let months = (ref.year - anniversary.year) * 12 + ref.month - anniversary.month;
  let monthsary = addMonths(anniversary, months);
  if (compareDates(monthsary, ref) > 0) {
    months -= 1;
    monthsary = addMonths(anniversary, months);
  }

  const days = Math.round((utcMidnight(ref) - utcMidnight(monthsary)) / DAY_MS);
  return { years, months, days };
}

export function ageText(birth: unknown, reference: unknown): string | undefined {
  const age = ageBetween(birth, reference);
  if (!age) return undefined;
  return `${age.years} ${age.years === 1 ? "ano" : "anos"} e ${age.months} ${age.months === 1 ? "mês" : "meses"}`;
}

/** The message of a day/month/year field: none when empty or a real day. */
export function maskedDateError(value: string): string | undefined {
  if (value === "" || maskedDateToIso(value) !== undefined) return undefined;
  return value.length < 10 ? "Complete a data de nascimento." : "Informe uma data de nascimento válida.";
}
