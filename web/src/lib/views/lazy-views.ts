// The screens whose code is fetched the first time they are shown, with the
// text shown until it has arrived. Each import() is its own file in the build.
import type { Component } from "svelte";

type ViewModule = { default: Component<any> };

export const LAZY_VIEWS = {
  ReviewView: { load: () => import("./ReviewView.svelte"), loadingText: "Abrindo a conferência…" },
  NewReportView: { load: () => import("./NewReportView.svelte"), loadingText: "Abrindo o novo laudo…" },
  PatientsView: { load: () => import("./PatientsView.svelte"), loadingText: "Abrindo pacientes…" },
  HistoryView: { load: () => import("./HistoryView.svelte"), loadingText: "Abrindo histórico…" },
  ClinicView: { load: () => import("./ClinicView.svelte"), loadingText: "Abrindo clínica…" },
  SettingsView: { load: () => import("./SettingsView.svelte"), loadingText: "Abrindo configurações…" },
} satisfies Record<string, { load: () => Promise<ViewModule>; loadingText: string }>;

export type LazyViewName = keyof typeof LAZY_VIEWS;
