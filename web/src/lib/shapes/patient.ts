// Patients as the service keeps them.
import * as v from "valibot";
import { calendarDate, dateTime, keeps, listOf, orNull, text, uuid } from "./primitives";

export const Patient = keeps({
  id: uuid,
  full_name: text,
  cpf: orNull(text),
  birthdate: calendarDate,
  created_at: dateTime,
  updated_at: dateTime,
});

export const PatientList = keeps({ patients: listOf(Patient) });

export const ResolvedPatient = keeps({ patient: Patient, extraction_proof: orNull(text) });

export type Patient = v.InferOutput<typeof Patient>;
export type PatientList = v.InferOutput<typeof PatientList>;
export type ResolvedPatient = v.InferOutput<typeof ResolvedPatient>;
