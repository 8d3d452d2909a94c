/*
 * Holds one report schema as JSON text and hands out parsed copies of it, plain or with a caller's
 * change applied. Tests dump one copy as the embedded text, use another as the fetched one and
 * compare the outcome with a third. Nothing is cached between calls, so a case that breaks its
 * copy leaves the next one whole. Optional keys take several forms, which exercises their reading:
 * default_value is absent, null or 12, and visible_when is absent, null, empty or a list.
 */
#include "schema/schema_fixture.h"

namespace sormavine::test {

namespace {

// The raw string needs its own delimiter, because labels such as "Idade gestacional (semanas)" put
// a closing parenthesis right before a quote. List order matters: tests reach entries by position,
// such as fields[8] for thyroid_notes, so an insertion in the middle shifts them. Names must agree
// across lists: the groups together name each of the nine fields once, and biometry's default
// who2017 stands both in its setting and in default_references. For mbv_mm, scale 10 turns 12.3 mm
// into 1.23 cm, hence two display digits with a maximum of one.
constexpr const char* kSmallSchema = R"json({
  "schema_version": "2026-09-03.7",
  "pathology_catalog": {
    "version": "2026-09-01.3",
    "max_findings": 20,
    "max_description_chars": 2000,
    "validation_messages": {
      "too_many_findings": "Selecione no máximo 20 patologias por laudo.",
      "description_required": "Preencha a descrição da patologia.",
      "description_too_long": "A descrição da patologia excede 2000 caracteres."
    },
    "templates": [
      {"id": "plac.mass-cyst", "label": "Cisto placentário", "category": "Placenta e cordão",
       "report_kinds": ["obstetrico2_tri"], "search_terms": ["cisto"],
       "description_template": "Imagem cística na face fetal da placenta.", "status_field": null,
       "required_tokens": [], "deprecated": false}
    ]
  },
  "categories": [
    {"id": "obstetricia", "title": "Obstetrícia", "subtitle": "Biometria fetal e datação", "symbol": "figure",
     "report_kinds": ["obstetrico1_tri", "obstetrico2_tri"]},
    {"id": "ultrassonografia_geral", "title": "Ultrassonografia geral", "subtitle": "Exames de órgãos",
     "symbol": "waveform", "report_kinds": ["tireoide"]}
  ],
  "reports": [
    {"report_kind": "obstetrico1_tri", "title": "Obstétrico 1º trim.", "subtitle": "Datação por CCN",
     "symbol": "stethoscope", "window_label": "6–13+6 semanas (1º trimestre)",
     "requires_gestational_context": true, "clinical_defaults": {"osso_nasal_presente": true},
     "group_ids": ["metadata", "first_trimester"], "primary_field_keys": ["crl", "ga_weeks"],
     "reference_setting_keys": ["crl"],
     "technical_indication": {"visible": true, "required": false, "label": "Indicação clínica",
       "help": "Selecione a finalidade clínica do exame.", "default_value": "dating_and_viability",
       "options": [{"value": "dating_and_viability", "label": "Datação e viabilidade"},
                   {"value": "other", "label": "Outro"}]},
     "technical_defaults": {"route": ["transabdominal"], "transducer": ["convexo"]}},
    {"report_kind": "obstetrico2_tri", "title": "Obstétrico 2º/3º trim.", "subtitle": "Biometria e líquido amniótico",
     "symbol": "stethoscope", "window_label": "15–41+6 semanas (2º/3º trimestre)",
     "requires_gestational_context": true,
     "group_ids": ["metadata", "biometry"], "primary_field_keys": ["bpd"],
     "reference_setting_keys": ["crl", "biometry"],
     "technical_indication": {"visible": false, "required": false, "label": "Indicação clínica",
       "help": "", "default_value": null, "options": []},
     "technical_defaults": {"route": ["transabdominal", "transvaginal"], "transducer": ["convexo"]}},
    {"report_kind": "tireoide", "title": "Tireoide", "subtitle": "Parênquima e nódulos",
     "symbol": "waveform", "window_label": "Exame geral; sem faixa gestacional",
     "requires_gestational_context": false, "clinical_defaults": {},
     "group_ids": ["thyroid"], "primary_field_keys": [], "reference_setting_keys": [],
     "technical_indication": {"visible": true, "required": true, "label": "Indicação clínica",
       "help": "Selecione a finalidade clínica do exame.", "default_value": null,
       "options": [{"value": "thyroid_assessment", "label": "Avaliação da tireoide"}]},
     "technical_defaults": {"route": [], "transducer": ["linear"]}}
  ],
  "groups": [
    {"id": "metadata", "title": "Datação", "symbol": "calendar", "field_keys": ["exam_date", "ga_weeks"]},
    {"id": "first_trimester", "title": "Estruturas gestacionais", "symbol": "circle",
     "field_keys": ["crl", "crl_unavailable_reason", "osso_nasal_presente"]},
    {"id": "biometry", "title": "Biometria fetal", "symbol": "ruler", "field_keys": ["bpd", "mbv_mm"]},
    {"id": "thyroid", "title": "Tireoide", "symbol": "waveform", "field_keys": ["thyroid_findings", "thyroid_notes"]}
  ],
  "fields": [
    {"key": "exam_date", "label": "Data do exame", "unit": null, "input": "date", "options": [],
     "capture_policy": "ocr_allowed", "help": null, "max_fraction_digits": null, "display_fraction_digits": null,
     "display_unit": null, "display_scale": null, "boolean_true_label": null, "boolean_false_label": null,
     "integer_bounds": null, "reason_for": null},
    {"key": "ga_weeks", "label": "Idade gestacional (semanas)", "compact_label": "IG", "unit": "sem",
     "input": "integer", "options": [], "capture_policy": "manual_only", "help": null, "max_fraction_digits": null,
     "display_fraction_digits": null, "display_unit": null, "display_scale": null, "boolean_true_label": null,
     "boolean_false_label": null, "integer_bounds": [4, 45], "reason_for": null, "default_value": 12},
    {"key": "crl", "label": "Comprimento cabeça-nádega", "unit": "mm", "input": "decimal", "options": [],
     "capture_policy": "ocr_allowed", "help": "Medida no plano sagital médio.", "max_fraction_digits": 2,
     "display_fraction_digits": 2, "display_unit": null, "display_scale": null, "boolean_true_label": null,
     "boolean_false_label": null, "integer_bounds": null, "reason_for": null},
    {"key": "crl_unavailable_reason", "label": "Motivo para comprimento cabeça-nádega não obtido", "unit": null,
     "input": "options",
     "options": [{"value": "position", "label": "Posição fetal"}, {"value": "", "label": "Outro motivo"}],
     "capture_policy": "manual_only", "help": null, "max_fraction_digits": null, "display_fraction_digits": null,
     "display_unit": null, "display_scale": null, "boolean_true_label": null, "boolean_false_label": null,
     "integer_bounds": null, "reason_for": "crl", "visible_when": [{"op": "absent", "field": "crl"}]},
    {"key": "osso_nasal_presente", "label": "Presença do osso nasal", "unit": null, "input": "boolean",
     "options": [], "capture_policy": "ocr_allowed", "help": null, "max_fraction_digits": null,
     "display_fraction_digits": null, "display_unit": null, "display_scale": null,
     "boolean_true_label": "Presente", "boolean_false_label": "Ausente", "integer_bounds": null,
     "reason_for": null, "visible_when": null},
    {"key": "bpd", "label": "Diâmetro biparietal", "unit": "mm", "input": "decimal", "options": [],
     "capture_policy": "ocr_allowed", "help": null, "max_fraction_digits": 2, "display_fraction_digits": 2,
     "display_unit": null, "display_scale": null, "boolean_true_label": null, "boolean_false_label": null,
     "integer_bounds": null, "reason_for": null, "default_value": null, "visible_when": []},
    {"key": "mbv_mm", "label": "Maior bolsão vertical", "unit": "mm", "input": "decimal", "options": [],
     "capture_policy": "ocr_allowed", "help": null, "max_fraction_digits": 1, "display_fraction_digits": 2,
     "display_unit": "cm", "display_scale": 10, "boolean_true_label": null, "boolean_false_label": null,
     "integer_bounds": null, "reason_for": null},
    {"key": "thyroid_findings", "label": "Achados da tireoide", "unit": null, "input": "long_text", "options": [],
     "capture_policy": "manual_only", "help": "Descreva os achados.", "max_fraction_digits": null,
     "display_fraction_digits": null, "display_unit": null, "display_scale": null, "boolean_true_label": null,
     "boolean_false_label": null, "integer_bounds": null, "reason_for": null},
    {"key": "thyroid_notes", "label": "Observações", "unit": null, "input": "text", "options": [],
     "capture_policy": "ocr_allowed", "help": null, "max_fraction_digits": null, "display_fraction_digits": null,
     "display_unit": null, "display_scale": null, "boolean_true_label": null, "boolean_false_label": null,
     "integer_bounds": null, "reason_for": null}
  ],
  "default_references": {"crl": "intergrowth2014", "biometry": "who2017"},
  "reference_settings": [
    {"key": "crl", "label": "Datação pelo CCN", "help": "Define como o CCN estima a idade gestacional.",
     "default_value": "intergrowth2014",
     "options": [
       {"value": "intergrowth2014", "label": "INTERGROWTH-21st 2014", "detail": "Padrão internacional prescritivo."},
       {"value": "robinson1975", "label": "Robinson & Fleming 1975", "detail": "Equação histórica."}],
     "depends_on": null},
    {"key": "biometry", "label": "Biometria fetal", "help": "Curva usada para comparar DBP, CC, CA e CF.",
     "default_value": "who2017",
     "options": [
       {"value": "who2017", "label": "OMS 2017", "detail": "Estudo longitudinal multinacional."},
       {"value": "equipment_hadlock1984", "label": "Hadlock 1984", "detail": "Alternativa histórica."}],
     "depends_on": {"setting_key": "crl", "value": "intergrowth2014"}}
  ],
  "exam_technical": {
    "routes": [{"value": "transabdominal", "label": "Transabdominal"},
               {"value": "transvaginal", "label": "Transvaginal"}],
    "transducers": [{"value": "convexo", "label": "Convexo"}, {"value": "linear", "label": "Linear"}],
    "transducer_help": "Volumétrico (3D/4D) é uma capacidade."
  }
})json";

}  // namespace

// Parses the text anew on each call, so the caller gets a value of its own to alter. The parse
// result is dereferenced without a check, which makes valid JSON syntax in the literal a
// precondition: an edit that breaks it shows up here, before a test reaches the code it is about.
// Two calls give equal values, so a test can compare a loaded schema with a fresh small_schema().
Json small_schema() { return *parse_json(kSmallSchema).value; }

// Lets a case state only what differs from the valid fixture. The callback gets a mutable
// reference and may add, replace or erase anything, including keys the schema needs; for example,
// erasing "exam_technical" gives the copy that does not decode in the validation tests.
Json small_schema_with(const std::function<void(Json&)>& change) {
    // A fresh copy per call keeps changes from adding up: a case that sets the version to
    // 2026-09-03.6 does not affect the following case, which starts from 2026-09-03.7 again.
    Json schema = small_schema();
    // Called without testing for an empty function, and an empty std::function throws
    // std::bad_function_call. Callers with nothing to change pass a lambda that does nothing, or
    // call small_schema() directly.
    change(schema);
    // Returned as the callback left it, with no validation, because many cases need a schema that
    // breaks a rule.
    return schema;
}

}  // namespace sormavine::test
