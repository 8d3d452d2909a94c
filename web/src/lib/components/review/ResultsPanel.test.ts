import { render } from "svelte/server";
import { describe, expect, it } from "vitest";
import ResultsPanel from "./ResultsPanel.svelte";

const FMF = {
  ga_display: "24 semanas e 3 dias",
  dpp_iso: "2027-04-20",
  efw: { efw_grams: 712.4, percentile_label: "p48", classification: "Adequado para a idade gestacional", reference: "Hadlock 1985" },
  doppler: { uterine_mean: { measured_pi: 0.912, label: "IP médio das uterinas" }, summary: "Doppler sem alterações." },
  references: [{ module: "Peso fetal", choice: "Hadlock", citation: "Hadlock FP, 1985." }],
  boundaries: ["anatomia cardíaca detalhada", "colo uterino"],
  warnings: ["Confira a data da última menstruação."],
};

const html = (props: Record<string, unknown>) => render(ResultsPanel, { props: props as never }).body;

describe("ResultsPanel", () => {
  it("shows the sections of current results as text", () => {
    const body = html({ fmf: { ...FMF, ga_display: "<b>24</b>" }, current: true, status: "current" });
    expect(body).toContain("Conclusão prévia");
    expect(body.match(/<h3/g)).toHaveLength(4);
    expect(body).toContain("&lt;b>24&lt;/b>");
    expect(body).toContain("20/04/2027");
    expect(body).toContain("712 g");
    expect(body).toContain("O laudo não avalia: anatomia cardíaca detalhada · colo uterino");
    expect(body).toContain("Confira a data da última menstruação.");
  });

  it.each([
    ["stale results while pending", { fmf: FMF, current: false, status: "pending" }, "Atualizando a conclusão prévia com os dados informados…"],
    ["no results", { fmf: null, current: true, status: "incomplete" }, "Quando os dados obrigatórios estiverem completos, o servidor apresentará aqui os resultados, referências e limites deste exame."],
    ["results without sections", { fmf: {}, current: true, status: "current", title: "Resultados" }, "Ainda não há resultado agregado para os dados informados."],
  ])("%s", (_, props, text) => {
    const body = html(props);
    expect(body).toContain(text);
    expect(body).not.toContain("<h3");
  });
});
