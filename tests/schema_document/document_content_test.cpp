// The content of the embedded document: its counts, identifiers, fixed values
// and the references between its records.
#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "document_under_test.h"

namespace sormavine::test {
namespace {

using OJson = nlohmann::ordered_json;

// Each test reads the document through this reference. Members are fetched with at(), which throws
// when a member is missing, so a lost member fails the test instead of passing as an empty value.
const OJson& doc() { return embedded_document(); }

// Keeps the array's order and throws on an element that is not a string. An empty array gives an
// empty vector, which equals words("") in the report table.
std::vector<std::string> texts(const OJson& array) {
    std::vector<std::string> out;
    for (const auto& item : array) out.push_back(item.get<std::string>());
    return out;
}

// Splits on any run of whitespace, so an empty string yields an empty list. Expected lists that
// span several adjacent literals need a space at each join: without it the last id of one line and
// the first of the next would become one word.
std::vector<std::string> words(const std::string& spaced) {
    std::istringstream in(spaced);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// Collects one string member per record, in document order and with duplicates kept. The order
// tests compare this vector directly; the reference test passes it through as_set when just
// membership matters.
std::vector<std::string> member_of_each(const OJson& list, const char* member) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item.at(member).get<std::string>());
    return out;
}

// Duplicates collapse here, so comparing the set's size with the source's size shows whether a
// value was repeated.
std::set<std::string> as_set(const std::vector<std::string>& items) { return {items.begin(), items.end()}; }

// Scans from the front and returns a reference into the list, so the list must outlive the result;
// the callers pass parts of the document. The first match wins if a value is repeated.
const OJson& find_by(const OJson& list, const char* member, const std::string& value) {
    for (const auto& item : list) {
        if (item.at(member) == value) return item;
    }
    // A miss still has to return a reference, hence the static null value. The failure recorded
    // below is not fatal, so the caller goes on, and its next at() on this null value throws and
    // ends the test.
    static const OJson none;
    ADD_FAILURE() << "no record with " << member << " " << value;
    return none;
}

// Counts the field records that satisfy the predicate. count_if returns a signed difference, and
// the cast makes it comparable with size() results and unsigned literals.
template <typename Predicate>
std::size_t count_fields(Predicate predicate) {
    const auto& fields = doc().at("fields");
    return static_cast<std::size_t>(std::count_if(fields.begin(), fields.end(), predicate));
}

// A member that is present but null counts as not set, so "unit": null is left out of the unit
// count. The contains check must come first: operator[] on a const object requires the key to
// exist.
bool is_set(const OJson& record, const char* member) { return record.contains(member) && !record[member].is_null(); }

// The report's fields, through its groups, in order.
std::vector<std::string> fields_of_report(const OJson& report) {
    std::vector<std::string> keys;
    // Follows group ids to group records and then to their field keys. A key held by two of the
    // report's groups is added twice on purpose of the result: the reference test compares this
    // length with that of a set to find such repeats.
    for (const auto& group_id : report.at("group_ids")) {
        for (const auto& key : find_by(doc().at("groups"), "id", group_id).at("field_keys")) keys.push_back(key);
    }
    return keys;
}

// Shared precondition of the content tests. A fatal failure in SetUp keeps the test body from
// running, so a document that is not a JSON object gives one clear message per test instead of an
// exception from the first at().
class EmbeddedSchemaContent : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(doc().is_object()) << "the embedded document does not parse"; }
};

// Gathers the totals first and compares them in one table at the end. A change to the document
// usually touches several rows at once, and also the breakdowns in the next test, whose numbers
// add up to some of these totals.
TEST_F(EmbeddedSchemaContent, CountsMatchTheCatalogue) {
    // Counts a field once for each group that lists it. The expected 329 memberships over 265
    // fields therefore mean that some fields belong to more than one group.
    std::size_t memberships = 0;
    for (const auto& group : doc().at("groups")) memberships += group.at("field_keys").size();
    std::size_t options = 0;
    // Start value for a minimum: it must lie above any real option count so that the first option
    // field replaces it. The maximum starts at 0 for the same reason.
    std::size_t fewest = 1000;
    std::size_t most = 0;
    for (const auto& field : doc().at("fields")) {
        auto n = field.at("options").size();
        // The total covers fields of every kind, so each one must have an options array, even an
        // empty one. The minimum and maximum below look at option fields alone, because an empty
        // list on another kind would pull the minimum to 0.
        options += n;
        if (field.at("input") == "options") {
            fewest = std::min(fewest, n);
            most = std::max(most, n);
        }
    }
    // A set, because reports share values. follow_up and other recur in many reports and
    // maternal_diabetes in two, yet each counts once; the lists in kReports reduce to 43 distinct
    // values this way.
    std::set<std::string> indication_values;
    for (const auto& report : doc().at("reports")) {
        for (const auto& option : report.at("technical_indication").at("options")) indication_values.insert(option.at("value"));
    }
    const auto& templates = doc().at("pathology_catalog").at("templates");
    // Same cast as in count_fields, but over the pathology templates.
    auto count_templates = [&](auto predicate) {
        return static_cast<std::size_t>(std::count_if(templates.begin(), templates.end(), predicate));
    };
    // Each row holds a name, the measured count and the expected count, in that order. The
    // compact_label row uses plain contains, so a null there would still count, while the rows
    // built on is_set ignore nulls. The default_value row expects 0: no field carries its own
    // default, and preset values sit in each report's clinical_defaults. The status_field row
    // reads with at(), so the member must exist on every template even when it is null.
    const std::vector<std::pair<const char*, std::pair<std::size_t, std::size_t>>> counts{
        {"categories", {doc().at("categories").size(), 3}},
        {"reports", {doc().at("reports").size(), 16}},
        {"groups", {doc().at("groups").size(), 45}},
        {"fields", {doc().at("fields").size(), 265}},
        {"fields with compact_label", {count_fields([](const OJson& f) { return f.contains("compact_label"); }), 164}},
        {"group memberships", {memberships, 329}},
        {"reference settings", {doc().at("reference_settings").size(), 9}},
        {"default references", {doc().at("default_references").size(), 9}},
        {"routes", {doc().at("exam_technical").at("routes").size(), 2}},
        {"transducers", {doc().at("exam_technical").at("transducers").size(), 5}},
        {"fields with unit", {count_fields([](const OJson& f) { return is_set(f, "unit"); }), 68}},
        {"fields with help", {count_fields([](const OJson& f) { return is_set(f, "help"); }), 75}},
        {"fields with visible_when", {count_fields([](const OJson& f) { return is_set(f, "visible_when"); }), 46}},
        {"fields with reason_for", {count_fields([](const OJson& f) { return is_set(f, "reason_for"); }), 9}},
        {"fields with integer_bounds", {count_fields([](const OJson& f) { return is_set(f, "integer_bounds"); }), 5}},
        {"fields with default_value", {count_fields([](const OJson& f) { return is_set(f, "default_value"); }), 0}},
        {"options of all fields", {options, 447}},
        {"distinct indication values", {indication_values.size(), 43}},
        {"pathology templates", {templates.size(), 94}},
        {"templates with status_field",
         {count_templates([](const OJson& t) { return !t.at("status_field").is_null(); }), 58}},
        {"templates with search_terms", {count_templates([](const OJson& t) { return !t.at("search_terms").empty(); }), 16}},
    };
    // Non-fatal checks, so one run lists every count that is off, each under its name.
    for (const auto& [what, values] : counts) EXPECT_EQ(values.first, values.second) << what;
    // Bounds for option fields: none may offer more than 13 choices, and none may be left without
    // a choice.
    EXPECT_LE(most, 13u);
    EXPECT_GE(fewest, 1u);
}

// Tallies the fields along several axes and compares whole maps. That way an input kind, unit or
// policy that is not listed fails as well, not just a wrong number for a listed one.
TEST_F(EmbeddedSchemaContent, FieldKindsUnitsAndCapturePoliciesAddUp) {
    std::map<std::string, int> inputs;
    std::map<std::string, int> units;
    std::map<std::string, int> capture;
    std::map<std::string, int> manual_by_input;
    std::map<std::pair<int, int>, int> fraction_digits;
    for (const auto& field : doc().at("fields")) {
        const std::string input = field.at("input");
        ++inputs[input];
        // Fields with a null unit are skipped, so the unit tallies add up to the 68 fields with a
        // unit: 57 + 3 + 2 + 2 + 2 + 2.
        if (!field.at("unit").is_null()) ++units[field.at("unit").get<std::string>()];
        // Each field has exactly one policy, so the two tallies cover the whole list: 197 + 68 =
        // 265.
        ++capture[field.at("capture_policy").get<std::string>()];
        // Splits the manual_only fields by input kind. The parts must add up to the 68 in the
        // policy map: 57 + 4 + 3 + 2 + 1 + 1.
        if (field.at("capture_policy") == "manual_only") ++manual_by_input[input];
        // The digit settings are read as integers for decimal fields alone; get<int>() would throw
        // on a null held by another kind. The pair is (max_fraction_digits,
        // display_fraction_digits), in that order.
        if (input == "decimal") {
            ++fraction_digits[{field.at("max_fraction_digits").get<int>(), field.at("display_fraction_digits").get<int>()}];
        }
        // Options of fields must not have a detail member at all. The options of reference
        // settings follow the opposite rule and need a string there.
        for (const auto& option : field.at("options")) EXPECT_FALSE(option.contains("detail")) << field.at("key");
    }
    // The kinds add up to the 265 fields: 120 + 74 + 48 + 12 + 7 + 3 + 1. A field that changes
    // kind moves two of these numbers, and leaves the total alone.
    EXPECT_EQ(inputs, (std::map<std::string, int>{{"options", 120}, {"decimal", 74}, {"long_text", 48}, {"text", 12},
                                                  {"integer", 7}, {"date", 3}, {"boolean", 1}}));
    EXPECT_EQ(units, (std::map<std::string, int>{{"mm", 57}, {"cm/s", 3}, {"sem", 2}, {"d", 2}, {"bpm", 2}, {"mL", 2}}));
    EXPECT_EQ(capture, (std::map<std::string, int>{{"ocr_allowed", 197}, {"manual_only", 68}}));
    EXPECT_EQ(manual_by_input, (std::map<std::string, int>{{"options", 57}, {"long_text", 4}, {"text", 3},
                                                           {"integer", 2}, {"date", 1}, {"decimal", 1}}));
    // The four pairs add up to the 74 decimal fields. The two fields with {1, 2} are mbv_mm and
    // ila, which show more digits than they store because they are displayed in a larger unit.
    EXPECT_EQ(fraction_digits, (std::map<std::pair<int, int>, int>{{{2, 2}, 65}, {{1, 1}, 5}, {{0, 0}, 2}, {{1, 2}, 2}}));
}

// Pins the order of the fields as well as their names, so a moved field fails just like a renamed
// or missing one. A new field needs its key here at the same position as in the document, plus new
// numbers in the count and tally tests.
TEST_F(EmbeddedSchemaContent, FieldKeysStandInDocumentOrder) {
    const std::vector<std::string> expected{
    "exam_date_iso_extracted", "dating_source", "dating_ultrasound_date_iso", "dating_ultrasound_ga_weeks",
    "dating_ultrasound_ga_days", "lmp_iso_extracted", "ga_weeks_extracted", "ga_days_extracted",
    "numero_fetos", "bpd", "bpd_unavailable_reason", "hc", "hc_unavailable_reason", "ac",
    "ac_unavailable_reason", "fl", "fl_unavailable_reason", "gestacao_localizacao", "gs_mean_mm",
    "saco_gestacional_status", "ys_mm", "vesicula_vitelina_status", "crl", "ccn_status", "corionicidade",
    "amnionicidade", "utero_anexos", "tn_mm", "osso_nasal_presente", "osso_nasal_mm",
    "crl_unavailable_reason", "tn_unavailable_reason", "bcf", "atividade_cardiaca_status",
    "bcf_unavailable_reason", "movimentos_fetais", "movimentos_respiratorios", "tonus_fetal", "situacao",
    "apresentacao", "dorso", "placenta_posicao", "placenta_status", "placenta_relacao_oi", "placenta_grannum",
    "placenta_distancia_oi_mm", "placenta_espessura_mm", "placenta_textura", "placenta", "mbv_mm", "ila",
    "liquido_amniotico_status", "cordao_vasos", "cordao_status", "cordao_insercao", "sexo_fetal",
    "cerebelo_tcd_mm", "cisterna_magna_mm", "atrio_ventricular_mm", "umero_mm", "tibia_mm", "radio_mm",
    "ulna_mm", "fibula_mm", "prega_nucal_mm", "pelve_renal_d_mm", "pelve_renal_e_mm",
    "bladder_longitudinal_diameter_mm", "cervix_length_mm", "morfologia_snc", "morfologia_snc_status",
    "morfologia_face", "morfologia_face_status", "morfologia_coracao", "morfologia_coracao_status",
    "morfologia_abdome", "morfologia_abdome_status", "morfologia_trato_urinario",
    "morfologia_trato_urinario_status", "morfologia_extremidades", "morfologia_extremidades_status",
    "morfologia_completude", "estruturas_nao_visualizadas", "morfologia_torax_status", "morfologia_torax",
    "morfologia_coracao_4_camaras", "morfologia_coracao_vias_saida", "morfologia_coracao_3vt",
    "morfologia_coluna", "morfologia_coluna_status", "morfologia_genitalia", "morfologia_genitalia_status",
    "ip_uterina_d", "ip_uterina_e", "ir_uterina_d", "ir_uterina_e", "uterina_notch_d", "uterina_notch_e",
    "ip_ducto_venoso", "ducto_onda_a", "ip_umbilical", "umbilical_sampling_site", "ir_umbilical",
    "umbilical_fluxo", "ip_acm", "ir_acm", "acm_psv", "ip_umbilical_unavailable_reason", "doppler_indicacao",
    "exame_obstetrico_referencia", "exame_obstetrico_referencia_status", "limitacoes_exame", "observacoes",
    "abdome_figado_status", "abdome_figado_achados", "veia_porta_mm", "hepatometria_d_mm",
    "hepatometria_e_mm", "abdome_vesicula_vias_status", "abdome_vesicula_vias_achados", "coledoco_mm",
    "abdome_pancreas_status", "abdome_pancreas_achados", "abdome_baco_status", "abdome_baco_achados",
    "baco_maior_eixo_mm", "baco_menor_eixo_mm", "rim_d_status", "rim_d_comprimento_mm", "rim_d_parenquima_mm",
    "rim_d_achados", "sistema_coletor_d_status", "rim_e_status", "rim_e_comprimento_mm",
    "rim_e_parenquima_mm", "rim_e_achados", "sistema_coletor_e_status", "bexiga_status", "bexiga_achados",
    "bexiga_volume_inicial_ml", "residuo_pos_miccional_ml", "vci_status", "vci_achados",
    "liquido_livre_status", "abdome_achados_adicionais", "tireoide_lobo_d_longitudinal_mm",
    "tireoide_lobo_d_transversal_mm", "tireoide_lobo_d_ap_mm", "tireoide_lobo_e_longitudinal_mm",
    "tireoide_lobo_e_transversal_mm", "tireoide_lobo_e_ap_mm", "tireoide_istmo_ap_mm",
    "tireoide_parenquima_status", "tireoide_parenquima_achados", "tireoide_nodulos_status",
    "tireoide_nodulos_achados", "tireoide_linfonodos_achados", "tireoide_leito_cirurgico_achados",
    "tireoide_vascularizacao_status", "tireoide_psv_d_cm_s", "tireoide_psv_e_cm_s",
    "tireoide_doppler_achados", "tireoide_doppler_nodular_achados", "mamas_escopo", "mama_d_status",
    "mama_d_lesoes_status", "mama_d_achados", "mama_e_status", "mama_e_lesoes_status", "mama_e_achados",
    "mamas_axilas_status", "mamas_axilas_achados", "parede_epigastrio_status", "parede_umbilical_status",
    "parede_semilunar_d_status", "parede_semilunar_e_status", "parede_inguinal_d_status",
    "parede_inguinal_e_status", "parede_hernia_status", "parede_valsalva_status", "parede_ortostase_status",
    "parede_hernia_achados", "parede_massa_achados", "parede_diastase_achados", "tv_utero_status",
    "tv_utero_posicao", "tv_utero_longitudinal_mm", "tv_utero_transversal_mm", "tv_utero_ap_mm",
    "tv_utero_achados", "tv_endometrio_status", "tv_endometrio_espessura_mm", "tv_endometrio_achados",
    "tv_ovario_d_status", "tv_ovario_d_longitudinal_mm", "tv_ovario_d_transversal_mm", "tv_ovario_d_ap_mm",
    "tv_ovario_d_achados", "tv_ovario_e_status", "tv_ovario_e_longitudinal_mm", "tv_ovario_e_transversal_mm",
    "tv_ovario_e_ap_mm", "tv_ovario_e_achados", "tv_anexos_status", "tv_anexos_achados",
    "tv_liquido_livre_status", "tv_liquido_livre_achados", "eco_ritmo_regularidade_status",
    "eco_ritmo_relacao_av_status", "eco_ritmo_relacao_av_other", "eco_ritmo_metodo", "eco_ritmo_metodo_other",
    "eco_ritmo_frequencia_atrial_bpm", "eco_ritmo_frequencia_atrial_unavailable_reason",
    "eco_ritmo_extrassistoles_tipo", "eco_ritmo_extrassistoles_conducao_status",
    "eco_ritmo_extrassistoles_padrao", "eco_ritmo_sustentacao_status", "eco_ritmo_mecanismo",
    "eco_ritmo_mecanismo_other", "eco_ritmo_observacoes", "eco_indice_cardiotoracico", "eco_anel_mitral_mm",
    "eco_anel_tricuspide_mm", "eco_anel_aortico_mm", "eco_anel_pulmonar_mm",
    "eco_situs_cardiovisceral_status", "eco_posicao_cardiaca_status", "eco_derrame_pericardico_status",
    "eco_conexoes_venosas_status", "eco_morfologia_atrial_status", "eco_septo_atrial_status",
    "eco_conexao_atrioventricular_status", "eco_ventriculos_status", "eco_conexao_ventriculoarterial_status",
    "eco_valvas_atrioventriculares_status", "eco_valvas_semilunares_status", "eco_septo_ventricular_status",
    "eco_grandes_arterias_status", "eco_tres_vasos_traqueia_status", "eco_arco_aortico_status",
    "eco_arco_ductal_status", "eco_arterias_pulmonares_proximais_status", "eco_cor_cavas_status",
    "eco_cor_forame_oval_status", "eco_cor_valvas_atrioventriculares_status",
    "eco_cor_septo_ventricular_status", "eco_cor_valvas_semilunares_status", "eco_cor_ducto_venoso_status",
    "eco_cor_veias_pulmonares_status", "eco_cor_grandes_arterias_status",
    "eco_cor_arterias_pulmonares_status", "eco_cor_arcos_status",
    "eco_doppler_valvas_atrioventriculares_status", "eco_doppler_valvas_semilunares_status",
    "eco_doppler_ducto_venoso_status", "eco_doppler_veia_umbilical_status",
    "eco_doppler_arteria_umbilical_status", "eco_doppler_veias_pulmonares_status",
    "eco_doppler_grandes_arterias_status", "eco_doppler_arco_ductal_status",
    "eco_funcao_sistolica_biventricular_status", "eco_achados", "eco_limitacoes", "eco_recomendacoes"
};
    // Compares vectors, not sets, since a set would hide both a changed order and a repeated key.
    EXPECT_EQ(member_of_each(doc().at("fields"), "key"), expected);
}

// Checks fields whose settings differ from the common pattern: the two with a display unit, the
// integers, the boolean and the fields that explain a missing measurement. They are looked up by
// key, so their position does not matter here.
TEST_F(EmbeddedSchemaContent, TellingFieldsCarryTheirFixedForms) {
    const auto& fields = doc().at("fields");
    // Both are stored in millimetres and shown in centimetres, with 10 as the scale between the
    // units. One stored decimal needs two displayed ones: 52.3 mm is 5.23 cm, and a single
    // displayed digit would lose the last figure.
    for (const char* key : {"mbv_mm", "ila"}) {
        const auto& field = find_by(fields, "key", key);
        EXPECT_EQ(field.at("unit"), "mm") << key;
        EXPECT_EQ(field.at("display_unit"), "cm") << key;
        EXPECT_EQ(field.at("display_scale"), 10) << key;
        EXPECT_EQ(field.at("max_fraction_digits"), 1) << key;
        EXPECT_EQ(field.at("display_fraction_digits"), 2) << key;
    }
    EXPECT_EQ(find_by(fields, "key", "mbv_mm").at("label"), "Maior bolsão vertical");
    EXPECT_EQ(find_by(fields, "key", "ila").at("label"), "Índice de líquido amniótico (ILA)");
    // The loop above proves that both fields have these members; a total of 2 then proves that no
    // other field has either of them.
    EXPECT_EQ(count_fields([](const OJson& f) { return is_set(f, "display_unit") || is_set(f, "display_scale"); }), 2u);

    // One row per integer field, matching the 7 in the kind tally. A null label means that the
    // label is not checked. The bounds are JSON values: {4, 45} becomes an array of two numbers
    // and nullptr becomes JSON null. Five rows have bounds, which agrees with the integer_bounds
    // count.
    const std::vector<std::tuple<const char*, const char*, OJson>> integers{
        {"ga_weeks_extracted", "Idade gestacional — semanas", {4, 45}},
        {"ga_days_extracted", "Idade gestacional — dias", {0, 6}},
        {"dating_ultrasound_ga_weeks", nullptr, {4, 45}},
        {"dating_ultrasound_ga_days", nullptr, {0, 6}},
        {"placenta_grannum", "Grau de Grannum", {0, 3}},
        {"numero_fetos", "Número de fetos", nullptr},
        {"cordao_vasos", "Número de vasos", nullptr},
    };
    for (const auto& [key, label, bounds] : integers) {
        const auto& field = find_by(fields, "key", key);
        EXPECT_EQ(field.at("input"), "integer") << key;
        // Skipped for the two dating_ultrasound rows. A null char pointer must not reach the
        // comparison, which would try to make a string of it.
        if (label) {
            EXPECT_EQ(field.at("label"), label) << key;
        }
        // at() makes the member mandatory, so numero_fetos and cordao_vasos must carry an explicit
        // null; leaving the member out throws. The day fields stop at 6 because seven days make up
        // another week.
        EXPECT_EQ(field.at("integer_bounds"), bounds) << key;
    }
    EXPECT_EQ(find_by(fields, "key", "ga_weeks_extracted").at("unit"), "sem");
    EXPECT_EQ(find_by(fields, "key", "ga_days_extracted").at("unit"), "d");

    // The one boolean field of the document. It carries its own pair of texts for true and false,
    // and the count below makes sure that no other field sets boolean_true_label.
    const auto& nasal = find_by(fields, "key", "osso_nasal_presente");
    EXPECT_EQ(nasal.at("input"), "boolean");
    EXPECT_EQ(nasal.at("label"), "Presença do osso nasal");
    EXPECT_EQ(nasal.at("boolean_true_label"), "Presente");
    EXPECT_EQ(nasal.at("boolean_false_label"), "Ausente");
    EXPECT_EQ(count_fields([](const OJson& f) { return is_set(f, "boolean_true_label"); }), 1u);

    // Each row holds the reason field, its label and the field whose absence it explains. The
    // target cannot be derived by cutting the suffix: tn_unavailable_reason points to tn_mm, and
    // the atrial frequency reason points to a key ending in _bpm. The nine rows account for the
    // nine fields counted with reason_for.
    const std::vector<std::tuple<const char*, const char*, const char*>> reasons{
        {"bpd_unavailable_reason", "Motivo para diâmetro biparietal não obtido", "bpd"},
        {"hc_unavailable_reason", "Motivo para circunferência cefálica não obtida", "hc"},
        {"ac_unavailable_reason", "Motivo para circunferência abdominal não obtida", "ac"},
        {"fl_unavailable_reason", "Motivo para comprimento do fêmur não obtido", "fl"},
        {"crl_unavailable_reason", "Motivo para comprimento cabeça-nádega não obtido", "crl"},
        {"tn_unavailable_reason", "Motivo para translucência nucal não obtida", "tn_mm"},
        {"bcf_unavailable_reason", "Motivo para frequência cardíaca fetal não obtida", "bcf"},
        {"ip_umbilical_unavailable_reason", "Motivo para índice de pulsatilidade da artéria umbilical não obtido",
         "ip_umbilical"},
        {"eco_ritmo_frequencia_atrial_unavailable_reason", "Motivo para frequência atrial não obtida",
         "eco_ritmo_frequencia_atrial_bpm"},
    };
    // The lookup is by the reason field's own key. That the explained field exists is checked for
    // every reason_for in the reference test.
    for (const auto& [key, label, explains] : reasons) {
        const auto& field = find_by(fields, "key", key);
        EXPECT_EQ(field.at("input"), "options") << key;
        EXPECT_EQ(field.at("label"), label) << key;
        EXPECT_EQ(field.at("reason_for"), explains) << key;
    }
}

// Expected settings of one report. Rows are filled by position, so a new member must be placed at
// the same spot in each row; several neighbours have the same type, and the compiler would not
// notice a swap. List members are single strings with spaces between the ids, taken apart by
// words().
struct ReportRow {
    // The identifier that other records refer to. It need not agree with the title:
    // morfologico3_tri is titled "Obstétrico 3º trim.".
    const char* kind;
    const char* title;
    const char* symbol;
    // Compared as display text, letter for letter. The week range in it is not parsed or checked
    // against other values.
    const char* window;
    // Expected value of requires_gestational_context. It is false in exactly the eight rows that
    // use kGeneral.
    bool dating;
    // Order matters: the ids are compared as a sequence with the report's group_ids.
    const char* groups;
    // Just the number of primary fields. The reference test checks that each of them belongs to
    // one of the report's groups.
    std::size_t primary;
    // Number of entries in clinical_defaults. Their keys and values are checked in the reference
    // test, not here.
    std::size_t defaults;
    // Keys from reference_settings, in order. An empty string stands for an empty list, not for a
    // missing member.
    const char* references;
    // Empty for the reports that preset no route, such as mamas and tireoide; they still preset a
    // transducer.
    const char* route;
    const char* transducer;
    // Where a value is given it must be among the options of the same row; the reference test
    // enforces this on the document itself. Just the doppler_obstetrico row has none.
    const char* indication_default;  // nullptr: none
    // Values in the order in which the report offers them. An empty string means that the report
    // has no options.
    const char* indication_options;
};

// Window text shared by the eight general reports, so that a change of wording is made once.
constexpr const char* kGeneral = "Exame geral; sem faixa gestacional";

// Rows stand in the document's order, because the test pairs them with the reports by index.
// Inserting a report in the document means inserting its row at the same place; appended at the
// end, it would make every later pair fail. Long lists are split over adjacent literals, each part
// ending in a space where another follows.
const std::vector<ReportRow> kReports{
    {"abdome_superior", "Abdome superior", "cross.case", kGeneral, false,
     "general_metadata abdome_superior general_documents", 9, 4, "", "transabdominal", "convexo",
     "upper_abdominal_assessment", "upper_abdominal_assessment pain follow_up other"},
    {"abdome_total", "Abdome total", "cross.case.fill", kGeneral, false,
     "general_metadata abdome_superior aparelho_urinario abdome_total_complementos general_documents", 10, 11, "",
     "transabdominal", "convexo", "complete_abdominal_assessment",
     "complete_abdominal_assessment pain follow_up other"},
    {"aparelho_urinario", "Aparelho urinário", "drop", kGeneral, false,
     "general_metadata aparelho_urinario miccao general_documents", 10, 5, "", "transabdominal", "convexo",
     "urinary_tract_assessment", "urinary_tract_assessment urinary_symptoms follow_up other"},
    {"doppler_obstetrico", "Dopplervelocimetria obstétrica", "waveform.path.ecg",
     "16–41+6 semanas (seguimento hemodinâmico por Doppler)", true,
     "metadata doppler_context limited_doppler full_doppler notes", 14, 2, "doppler umbilical_doppler cpr",
     "transabdominal", "convexo", nullptr, ""},
    {"ecocardiograma_fetal", "Ecocardiograma fetal", "heart.text.square",
     "A partir de 18 semanas; melhores imagens entre 24 e 28 semanas. Avaliação precoce conforme indicação.", true,
     "echo_metadata echo_vitality echo_rhythm echo_measurements echo_2d echo_color echo_pw echo_function "
     "echo_interpretation",
     49, 40, "", "transabdominal", "convexo", "fetal_cardiac_assessment",
     "fetal_cardiac_assessment abnormal_obstetric_screening fetal_arrhythmia maternal_diabetes maternal_anti_ro_la "
     "family_history_chd fetal_extracardiac_or_genetic_anomaly increased_nuchal_translucency monochorionic_pregnancy "
     "known_cardiac_condition_follow_up other"},
    {"mamas", "Mamas", "figure.arms.open", kGeneral, false, "general_metadata mamas general_documents", 7, 5, "", "",
     "linear", "breast_assessment", "breast_assessment palpable_abnormality follow_up other"},
    {"morfologico1_tri", "Morfológico 1º trim.", "figure.and.child.holdinghands",
     "11–13+6 semanas (morfológico de 1º trimestre)", true,
     "metadata vitality_1tri first_trimester initial_biometry fmf_screening morph1_unavailable morphology_1tri "
     "placenta amniotic_fluid cord uterine_doppler ductus_venosus notes",
     19, 12, "crl", "transabdominal", "convexo", "first_trimester_screening",
     "first_trimester_screening increased_screening_risk suspected_fetal_anomaly follow_up other"},
    {"morfologico2_tri", "Morfológico 2º trim.", "figure.and.child.holdinghands",
     "20–24 semanas (morfológico de 2º trimestre)", true,
     "metadata vitality presentation biometry morphometry morphology placenta amniotic_fluid cord uterine_doppler "
     "notes",
     26, 17, "biometry efw_formula efw amniotic_fluid_method amniotic_fluid doppler", "transabdominal", "convexo",
     "second_trimester_anatomy",
     "second_trimester_anatomy increased_screening_risk suspected_fetal_anomaly follow_up other"},
    {"obstetrico1_tri", "Obstétrico 1º trim.", "stethoscope", "6–13+6 semanas (1º trimestre)", true,
     "metadata vitality_1tri first_trimester notes", 12, 5, "crl", "transabdominal", "convexo",
     "dating_and_viability", "dating_and_viability bleeding_or_pain pregnancy_location follow_up other"},
    {"obstetrico2_tri", "Obstétrico 2º/3º trim.", "stethoscope", "15–41+6 semanas (2º/3º trimestre)", true,
     "metadata vitality presentation biometry basic_anatomy placenta amniotic_fluid cord fetal_sex notes", 16, 7,
     "biometry efw_formula efw amniotic_fluid_method amniotic_fluid", "transabdominal", "convexo",
     "growth_and_vitality", "growth_and_vitality size_date_discrepancy reduced_fetal_movements follow_up other"},
    {"morfologico3_tri", "Obstétrico 3º trim.", "figure.and.child.holdinghands",
     "32–36 semanas (avaliação obstétrica do 3º trimestre)", true,
     "metadata vitality presentation biometry morphometry_late morphology placenta amniotic_fluid cord notes", 22,
     13, "biometry efw_formula efw amniotic_fluid_method amniotic_fluid", "transabdominal", "convexo",
     "third_trimester_growth_and_anatomy",
     "third_trimester_growth_and_anatomy suspected_growth_disorder placenta_or_fluid follow_up other"},
    {"obstetrico2_tri_doppler", "Obstétrico com Doppler 2º/3º trim.", "waveform.path.ecg",
     "16–41+6 semanas (2º/3º trimestre com Doppler)", true,
     "metadata vitality presentation biometry basic_anatomy placenta amniotic_fluid cord full_doppler "
     "umbilical_unavailable fetal_sex notes",
     18, 7, "biometry efw_formula efw amniotic_fluid_method amniotic_fluid doppler umbilical_doppler cpr",
     "transabdominal", "convexo", "growth_and_hemodynamics",
     "growth_and_hemodynamics suspected_growth_restriction maternal_hypertension maternal_diabetes follow_up other"},
    {"parede_abdominal", "Parede abdominal", "square.grid.3x3", kGeneral, false,
     "general_metadata parede_abdominal general_documents", 10, 7, "", "", "linear", "abdominal_wall_assessment",
     "abdominal_wall_assessment hernia_investigation follow_up other"},
    {"tireoide", "Tireoide", "waveform", kGeneral, false, "general_metadata tireoide general_documents", 10, 2, "", "",
     "linear", "thyroid_assessment", "thyroid_assessment palpable_nodule follow_up other"},
    {"tireoide_com_doppler", "Tireoide com Doppler", "waveform.path.ecg", kGeneral, false,
     "general_metadata tireoide tireoide_doppler general_documents", 13, 3, "", "", "linear",
     "thyroid_doppler_assessment", "thyroid_doppler_assessment palpable_nodule follow_up other"},
    {"transvaginal", "Transvaginal", "circle.hexagongrid", kGeneral, false,
     "general_metadata transvaginal general_documents", 18, 6, "", "transvaginal", "endocavitario",
     "female_pelvic_assessment", "female_pelvic_assessment pelvic_pain abnormal_bleeding follow_up other"},
};

TEST_F(EmbeddedSchemaContent, ReportKindsCarryTheirFixedSettings) {
    const auto& reports = doc().at("reports");
    // Fatal, because the loop indexes both lists with the same i, and reading past the end of a
    // const JSON array is not checked by operator[].
    ASSERT_EQ(reports.size(), kReports.size());
    for (std::size_t i = 0; i < kReports.size(); ++i) {
        const auto& row = kReports[i];
        const auto& report = reports[i];
        // Adds the kind to each failure in this pass, since the checks below do not name the
        // report themselves.
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(report.at("report_kind"), row.kind);
        EXPECT_EQ(report.at("title"), row.title);
        EXPECT_EQ(report.at("symbol"), row.symbol);
        EXPECT_EQ(report.at("window_label"), row.window);
        EXPECT_EQ(report.at("requires_gestational_context"), row.dating);
        // An exact sequence check: a group that moves within the report fails, even if the same
        // groups remain.
        EXPECT_EQ(texts(report.at("group_ids")), words(row.groups));
        EXPECT_EQ(report.at("primary_field_keys").size(), row.primary);
        EXPECT_EQ(report.at("clinical_defaults").size(), row.defaults);
        EXPECT_EQ(texts(report.at("reference_setting_keys")), words(row.references));
        // Route and transducer defaults are arrays in the document, although no row names more
        // than one value. An empty string in the row demands an empty array.
        EXPECT_EQ(texts(report.at("technical_defaults").at("route")), words(row.route));
        EXPECT_EQ(texts(report.at("technical_defaults").at("transducer")), words(row.transducer));
        const auto& indication = report.at("technical_indication");
        // The label is the same in every report, also in the one that hides the indication.
        EXPECT_EQ(indication.at("label"), "Indicação clínica");
        EXPECT_EQ(member_of_each(indication.at("options"), "value"), words(row.indication_options));
        if (row.indication_default) {
            EXPECT_EQ(indication.at("default_value"), row.indication_default);
        } else {
            // Tells a missing member from a null one. The document must state default_value: null
            // openly, and the fatal check stops before at() would throw on a missing member.
            ASSERT_TRUE(indication.contains("default_value"));
            EXPECT_TRUE(indication.at("default_value").is_null());
        }
        // The three settings below depend on just these two kinds, so they are derived here and
        // have no column in the table. The std::string makes this a comparison of text; two char
        // pointers would compare addresses.
        const bool echo = std::string(row.kind) == "ecocardiograma_fetal";
        const bool doppler = std::string(row.kind) == "doppler_obstetrico";
        // Hidden for doppler_obstetrico alone, which fits its empty option list and null default.
        EXPECT_EQ(indication.at("visible"), !doppler);
        // The fetal echocardiogram is the one report in which an indication must be chosen.
        EXPECT_EQ(indication.at("required"), echo);
        // Three cases: empty for the hidden indication, a text about the fetal heart for the
        // required one, and a common text for the other fourteen reports.
        EXPECT_EQ(indication.at("help"), doppler ? ""
                                         : echo ? "Selecione o motivo da avaliação cardíaca fetal."
                                                : "Selecione a finalidade clínica do exame.");
        // These two values recur across reports and must read the same in each of them. Labels of
        // the other options are not compared here.
        for (const auto& option : indication.at("options")) {
            if (option.at("value") == "follow_up") {
                EXPECT_EQ(option.at("label"), "Acompanhamento evolutivo");
            }
            if (option.at("value") == "other") {
                EXPECT_EQ(option.at("label"), "Outro");
            }
        }
    }
}

// Checks the three categories in full and then, across them, that they divide the report kinds
// without gaps or repeats.
TEST_F(EmbeddedSchemaContent, CategoriesListEveryReportKindOnce) {
    const std::vector<std::tuple<const char*, const char*, const char*, const char*>> categories{
        {"obstetricia", "Obstetrícia", "figure.2.and.child.holdinghands",
         "obstetrico1_tri morfologico1_tri obstetrico2_tri obstetrico2_tri_doppler morfologico2_tri morfologico3_tri "
         "doppler_obstetrico"},
        {"cardiologia_fetal", "Cardiologia fetal", "heart.text.square", "ecocardiograma_fetal"},
        {"ultrassonografia_geral", "Ultrassonografia geral", "waveform",
         "abdome_superior abdome_total aparelho_urinario tireoide tireoide_com_doppler mamas parede_abdominal "
         "transvaginal"},
    };
    const auto& listed = doc().at("categories");
    // Fatal for the same reason as in the report test: listed[i] below relies on both lists having
    // the same length.
    ASSERT_EQ(listed.size(), categories.size());
    // A multiset keeps repeats. A kind placed in two categories would show up as an extra entry,
    // which a plain set would swallow.
    std::multiset<std::string> kinds;
    for (std::size_t i = 0; i < categories.size(); ++i) {
        const auto& [id, title, symbol, report_kinds] = categories[i];
        EXPECT_EQ(listed[i].at("id"), id);
        EXPECT_EQ(listed[i].at("title"), title);
        EXPECT_EQ(listed[i].at("symbol"), symbol);
        // The order inside a category is fixed too, and it differs from the order of the reports:
        // obstetrico1_tri comes first here, but after both morfologico1_tri and morfologico2_tri
        // there.
        EXPECT_EQ(texts(listed[i].at("report_kinds")), words(report_kinds));
        for (const auto& kind : listed[i].at("report_kinds")) kinds.insert(kind);
    }
    const auto all = member_of_each(doc().at("reports"), "report_kind");
    // The categories hold 7 + 1 + 8 = 16 kinds, and these must be the 16 reports. Sorting by the
    // multisets removes the difference in order, so what can fail here is a missing, unknown or
    // repeated kind.
    EXPECT_EQ(kinds, std::multiset<std::string>(all.begin(), all.end()));
}

// Pins id, title and position of each group together. The position counts because the whole
// sequence is compared.
TEST_F(EmbeddedSchemaContent, GroupsStandInDocumentOrder) {
    // Titles are not unique: vitality_1tri and vitality are both "Vitalidade", and
    // general_metadata and echo_metadata are both "Dados do exame". Code that needs one certain
    // group has to go by the id.
    const std::vector<std::pair<std::string, std::string>> expected{
    {"metadata", "Datação"}, {"biometry", "Biometria fetal"}, {"first_trimester", "Estruturas gestacionais"},
    {"initial_biometry", "Biometria e anatomia inicial"}, {"fmf_screening", "Rastreio FMF"},
    {"morph1_unavailable", "Medidas não obtidas"}, {"vitality_1tri", "Vitalidade"},
    {"vitality", "Vitalidade"}, {"presentation", "Estática fetal"}, {"placenta", "Placenta"},
    {"amniotic_fluid", "Líquido amniótico"}, {"cord", "Cordão umbilical"},
    {"fetal_sex", "Sexo fetal aparente"}, {"morphometry", "Medidas morfológicas"},
    {"morphometry_late", "Medidas morfológicas tardias"}, {"morphology_1tri", "Avaliação anatômica inicial"},
    {"basic_anatomy", "Avaliação anatômica básica"}, {"morphology", "Avaliação morfológica"},
    {"uterine_doppler", "Doppler das artérias uterinas"}, {"ductus_venosus", "Doppler do ducto venoso"},
    {"full_doppler", "Doppler"}, {"umbilical_unavailable", "Doppler umbilical não obtido"},
    {"doppler_context", "Vitalidade e apresentação"}, {"limited_doppler", "Indicação e exame de referência"},
    {"notes", "Observações"}, {"general_metadata", "Dados do exame"}, {"abdome_superior", "Abdome superior"},
    {"aparelho_urinario", "Aparelho urinário"}, {"miccao", "Avaliação miccional"},
    {"abdome_total_complementos", "Complementos do abdome total"}, {"tireoide", "Tireoide"},
    {"tireoide_doppler", "Doppler da tireoide"}, {"mamas", "Mamas"}, {"parede_abdominal", "Parede abdominal"},
    {"transvaginal", "Pelve feminina"}, {"general_documents", "Documentação complementar"},
    {"echo_metadata", "Dados do exame"}, {"echo_vitality", "Atividade e frequência"},
    {"echo_rhythm", "Ritmo cardíaco fetal"}, {"echo_measurements", "Medidas cardíacas opcionais"},
    {"echo_2d", "Avaliação bidimensional"}, {"echo_color", "Mapeamento de fluxo em cores"},
    {"echo_pw", "Doppler pulsátil"}, {"echo_function", "Avaliação funcional"},
    {"echo_interpretation", "Interpretação"}
};
    std::vector<std::pair<std::string, std::string>> actual;
    // Both members convert from JSON to std::string on insertion, so a title that is not a string
    // throws here.
    for (const auto& group : doc().at("groups")) actual.emplace_back(group.at("id"), group.at("title"));
    EXPECT_EQ(actual, expected);
}

// Covers the reference defaults, the settings they belong to, and the routes and transducers of
// the examination technique.
TEST_F(EmbeddedSchemaContent, ReferenceSettingsAndTechniqueHoldTheirValues) {
    // A vector of pairs instead of a map, so that the order is part of the check. It is not the
    // order of the settings below: efw_formula comes last here but fifth there.
    const std::vector<std::pair<std::string, std::string>> defaults{
        {"crl", "intergrowth2014"},         {"biometry", "who2017"},
        {"doppler", "tavares2013"},         {"umbilical_doppler", "site_matched"},
        {"cpr", "febrasgo35_p5"},           {"amniotic_fluid", "febrasgo43"},
        {"amniotic_fluid_method", "single_deepest_pocket"}, {"efw", "hadlock1991_equation"},
        {"efw_formula", "contextual_brazil"}};
    std::vector<std::pair<std::string, std::string>> listed;
    // ordered_json keeps the members of an object in the order of insertion, which is what makes
    // comparing a sequence meaningful. A plain nlohmann::json would hand them out sorted by key.
    for (const auto& item : doc().at("default_references").items()) listed.emplace_back(item.key(), item.value());
    EXPECT_EQ(listed, defaults);

    // Each row holds key, label and the option values in their order. The first value doubles as
    // the expected default, so reordering a list here also changes which default the test demands.
    const std::vector<std::tuple<const char*, const char*, const char*>> settings{
        {"crl", "Datação pelo CCN", "intergrowth2014 robinson1975"},
        {"biometry", "Biometria fetal", "who2017 equipment_hadlock1984"},
        {"doppler", "Doppler fetal e uterino", "tavares2013 febrasgo35"},
        {"umbilical_doppler", "Artéria umbilical",
         "site_matched acharya2005_free_loop tavares2013_placental_end tavares2013_fetal_end febrasgo35"},
        {"efw_formula", "Fórmula do peso fetal", "contextual_brazil hadlock1985_hc_ac_fl hadlock1985_bpd_hc_ac_fl"},
        {"cpr", "Relação cerebroplacentária", "febrasgo35_p5 ministerio_saude"},
        {"amniotic_fluid", "Faixas do ILA", "febrasgo43 ministerio_saude"},
        {"amniotic_fluid_method", "Método do líquido amniótico", "single_deepest_pocket amniotic_fluid_index"},
        {"efw", "Percentil do peso fetal", "hadlock1991_equation hadlock1991_table"},
    };
    const auto& reference_settings = doc().at("reference_settings");
    // Guards the indexed access in the loop, where row and setting are paired by position.
    ASSERT_EQ(reference_settings.size(), settings.size());
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const auto& [key, label, values] = settings[i];
        const auto& setting = reference_settings[i];
        EXPECT_EQ(setting.at("key"), key);
        EXPECT_EQ(setting.at("label"), label);
        EXPECT_EQ(member_of_each(setting.at("options"), "value"), words(values)) << key;
        // Takes the default from the front of the list: for efw_formula that is contextual_brazil.
        // front() needs at least one word, so a row may not have a blank value list.
        EXPECT_EQ(setting.at("default_value"), words(values).front()) << key;
        // The member must be present and null in each setting; at() throws if it is left out.
        EXPECT_TRUE(setting.at("depends_on").is_null()) << key;
        // Every choice of a reference setting needs a detail text, unlike the options of fields,
        // which may not have the member.
        for (const auto& option : setting.at("options")) EXPECT_TRUE(option.at("detail").is_string()) << key;
    }

    const auto& technique = doc().at("exam_technical");
    // Reduces an option list to (value, label) pairs, so that one comparison covers values, labels
    // and order.
    auto pairs = [](const OJson& options) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& option : options) out.emplace_back(option.at("value"), option.at("label"));
        return out;
    };
    EXPECT_EQ(pairs(technique.at("routes")), (std::vector<std::pair<std::string, std::string>>{
                                                 {"transabdominal", "Transabdominal"}, {"transvaginal", "Transvaginal"}}));
    // Lists every transducer on offer, not just the presets. setorial and volumetrico are no
    // report's default in kReports but must still be available.
    EXPECT_EQ(pairs(technique.at("transducers")),
              (std::vector<std::pair<std::string, std::string>>{{"convexo", "Convexo"},
                                                                {"endocavitario", "Endocavitário (transvaginal)"},
                                                                {"linear", "Linear"},
                                                                {"setorial", "Setorial (phased array)"},
                                                                {"volumetrico", "Volumétrico (3D/4D)"}}));
    EXPECT_EQ(technique.at("transducer_help"),
              "Volumétrico (3D/4D) é uma capacidade e pode ser combinado com a geometria do transdutor.");
}

// Walks the links between records in both directions where that applies: each name used must
// exist, and each group and field must be used. The document holds these links as plain strings,
// so nothing but a check like this notices a key renamed on one side.
TEST_F(EmbeddedSchemaContent, EveryReferenceBetweenRecordsResolves) {
    // The known names are collected up front, so the loops below can test a link by lookup instead
    // of searching the document again.
    const auto report_kinds = as_set(member_of_each(doc().at("reports"), "report_kind"));
    const auto group_ids = as_set(member_of_each(doc().at("groups"), "id"));
    const auto field_keys = as_set(member_of_each(doc().at("fields"), "key"));
    const auto setting_keys = as_set(member_of_each(doc().at("reference_settings"), "key"));
    const auto routes = as_set(member_of_each(doc().at("exam_technical").at("routes"), "value"));
    const auto transducers = as_set(member_of_each(doc().at("exam_technical").at("transducers"), "value"));
    // These are sizes of sets. Together with the equal counts of the raw lists, 45 groups and 265
    // fields, they prove that no id or key is repeated.
    EXPECT_EQ(group_ids.size(), 45u);
    EXPECT_EQ(field_keys.size(), 265u);

    // These two sets gather what is actually referred to while the loops run; they are compared
    // with the known names afterwards to find records that nothing uses.
    std::set<std::string> used_groups;
    std::set<std::string> grouped_fields;
    for (const auto& group : doc().at("groups")) {
        for (const auto& key : group.at("field_keys")) {
            EXPECT_TRUE(field_keys.contains(key)) << group.at("id") << " names " << key;
            grouped_fields.insert(key);
        }
    }
    // Unknown names were already reported inside the loop, so what this adds is the opposite case:
    // a field that no group lists.
    EXPECT_EQ(grouped_fields, field_keys) << "every field belongs to a group";

    for (const auto& report : doc().at("reports")) {
        const std::string kind = report.at("report_kind");
        for (const auto& id : report.at("group_ids")) {
            EXPECT_TRUE(group_ids.contains(id)) << kind << " names group " << id;
            used_groups.insert(id);
        }
        // The fields that the report reaches through its groups. Primary fields and clinical
        // defaults must come from here; being known somewhere in the document is not enough.
        const auto own = fields_of_report(report);
        const auto own_set = as_set(own);
        // Groups may share fields, but two groups of the same report may not, or the field would
        // occur twice in it. The vector keeps repeats and the set does not, so any repeat makes
        // the sizes differ.
        EXPECT_EQ(own_set.size(), own.size()) << kind << ": a field sits in two of its groups";
        for (const auto& key : report.at("primary_field_keys")) {
            EXPECT_TRUE(own_set.contains(key)) << kind << " primary " << key;
        }
        for (const auto& [key, value] : report.at("clinical_defaults").items()) {
            // Fatal: it ends the whole test at a default for a field outside the report, before
            // the lookup and the value check that assume such a field.
            ASSERT_TRUE(own_set.contains(key)) << kind << " default " << key;
            const auto& field = find_by(doc().at("fields"), "key", key);
            // A default is either one of the field's option values or, in the other branch, an
            // integer for an integer field. A default on a decimal, text, date or boolean field
            // fails, so allowing one means adding a case here.
            if (field.at("input") == "options") {
                EXPECT_TRUE(as_set(member_of_each(field.at("options"), "value")).contains(value.get<std::string>()))
                    << kind << " default " << key << " = " << value;
            } else {
                EXPECT_EQ(field.at("input"), "integer") << kind << " default " << key;
                // Accepts whole JSON numbers only. 1 passes, while 1.0 is stored as a
                // floating-point number and fails.
                EXPECT_TRUE(value.is_number_integer()) << kind << " default " << key;
            }
        }
        for (const auto& key : report.at("reference_setting_keys")) {
            EXPECT_TRUE(setting_keys.contains(key)) << kind << " reference " << key;
        }
        // An empty array passes without a check, which suits the reports that preset no route.
        for (const auto& route : report.at("technical_defaults").at("route")) EXPECT_TRUE(routes.contains(route));
        for (const auto& transducer : report.at("technical_defaults").at("transducer")) {
            EXPECT_TRUE(transducers.contains(transducer));
        }
        const auto& indication = report.at("technical_indication");
        // A null default is legitimate and is skipped; doppler_obstetrico has one. Any other
        // default must be a value that the same report offers.
        if (!indication.at("default_value").is_null()) {
            EXPECT_TRUE(as_set(member_of_each(indication.at("options"), "value"))
                            .contains(indication.at("default_value").get<std::string>()))
                << kind;
        }
    }
    // Groups named by reports were checked above, so a difference here points to a group that no
    // report includes.
    EXPECT_EQ(used_groups, group_ids) << "every group is used by a report";

    // Each default is written twice in the document, under default_references and in the setting
    // itself. The loop compares the values, and the key sets are compared afterwards, so that
    // neither side can have an entry the other lacks.
    std::set<std::string> default_keys;
    for (const auto& item : doc().at("default_references").items()) {
        default_keys.insert(item.key());
        EXPECT_EQ(item.value(), find_by(doc().at("reference_settings"), "key", item.key()).at("default_value"));
    }
    EXPECT_EQ(default_keys, setting_keys);

    for (const auto& field : doc().at("fields")) {
        // Covers each field that sets reason_for, whatever its name, and so also one added without
        // a row in the table of reasons.
        if (is_set(field, "reason_for")) {
            EXPECT_TRUE(field_keys.contains(field.at("reason_for"))) << field.at("key");
        }
    }
    for (const auto& item : doc().at("pathology_catalog").at("templates")) {
        for (const auto& kind : item.at("report_kinds")) EXPECT_TRUE(report_kinds.contains(kind)) << item.at("id");
        // 58 of the 94 templates name a status field; the other 36 hold null and are skipped.
        // Where a field is named, it must exist.
        if (!item.at("status_field").is_null()) {
            EXPECT_TRUE(field_keys.contains(item.at("status_field")));
        }
    }
}

// Checks one visibility condition: it names real fields and, for option
// fields, values that the field offers.
void check_condition(const OJson& condition, const std::string& owner) {
    // Several conditions may be checked for one field, so the trace puts the field's key on each
    // failure, including those raised in find_by.
    SCOPED_TRACE(owner);
    if (condition.contains("any_of")) {
        // A fatal check returns from this function only, which is why the function must return
        // void. The calling loop then goes on with the next rule.
        ASSERT_TRUE(condition.at("any_of").is_array());
        EXPECT_FALSE(condition.at("any_of").empty());
        // Alternatives are checked by the same rules, and could hold an any_of themselves. The
        // owner is passed on unchanged, so a condition inside an alternative is still measured
        // against the field it governs.
        for (const auto& inner : condition.at("any_of")) check_condition(inner, owner);
        return;
    }
    const std::string op = condition.at("op");
    const auto& fields = doc().at("fields");
    // Tells whether a field can hold the given value. Just option fields have a closed list to
    // compare with; for other kinds any value is accepted. For an option field, a value that is
    // not a string throws.
    auto offers = [&](const std::string& key, const OJson& value) {
        const auto& field = find_by(fields, "key", key);
        if (field.at("input") != "options") return true;
        return as_set(member_of_each(field.at("options"), "value")).contains(value.get<std::string>());
    };
    if (op == "any_field_in") {
        for (const auto& key : condition.at("fields")) {
            // Each field is paired with each value: two fields and three values make six checks. A
            // value that just one of the listed fields offers therefore fails.
            for (const auto& value : condition.at("values")) EXPECT_TRUE(offers(key, value)) << key << " " << value;
        }
        // This form has a fields list and no single field member, so the code below, which reads
        // field, must not run for it.
        return;
    }
    const std::string key = condition.at("field");
    // A field whose visibility hung on its own value could not be shown to receive that value.
    EXPECT_NE(key, owner);
    // Looked up for each of the remaining operators. absent and present do not use the target any
    // further, but the lookup itself reports a key that does not exist.
    const auto& target = find_by(fields, "key", key);
    if (op == "equals") {
        EXPECT_TRUE(offers(key, condition.at("value"))) << key << " " << condition.at("value");
    } else if (op == "number_above" || op == "number_outside") {
        // Comparing by size needs a numeric field, so option, text, date and boolean fields are
        // refused.
        EXPECT_TRUE(target.at("input") == "decimal" || target.at("input") == "integer") << key;
    } else {
        // The last branch also catches unknown operators. A new operator fails here until it gets
        // a branch of its own.
        EXPECT_TRUE(op == "absent" || op == "present") << op;
    }
}

// Applies check_condition to the rules of each field that has visible_when. Fields without the
// member are passed over.
TEST_F(EmbeddedSchemaContent, VisibilityRulesNameRealFieldsAndValues) {
    for (const auto& field : doc().at("fields")) {
        if (!field.contains("visible_when")) continue;
        const auto& rules = field.at("visible_when");
        // Tests for the member with contains, not is_set, so a visible_when that is present but
        // null reaches this line and fails.
        ASSERT_TRUE(rules.is_array());
        // A field has one or two rules at the top level; an empty list fails, and alternatives go
        // inside a rule under any_of.
        EXPECT_TRUE(rules.size() == 1 || rules.size() == 2) << field.at("key");
        for (const auto& rule : rules) check_condition(rule, field.at("key"));
    }
}

// Checks the catalogue's limits and messages, the order of its templates, and then the form of
// each template.
TEST_F(EmbeddedSchemaContent, PathologyCatalogueHoldsItsTemplates) {
    const auto& catalog = doc().at("pathology_catalog");
    // The catalogue has a version string of its own, which has to be updated here when it changes.
    EXPECT_EQ(catalog.at("version"), "2026-09-01.3");
    // The two limits are repeated as digits in the messages checked below, so a new limit needs a
    // new text as well.
    EXPECT_EQ(catalog.at("max_findings"), 20);
    EXPECT_EQ(catalog.at("max_description_chars"), 2000);
    // Each inner pair starts with a string, so the braces build a JSON object and not an array of
    // arrays. Comparing the whole object also rejects an additional message.
    EXPECT_EQ(catalog.at("validation_messages"),
              (OJson{{"too_many_findings", "Selecione no máximo 20 patologias por laudo."},
                     {"description_required", "Preencha a descrição da patologia."},
                     {"description_too_long", "A descrição da patologia excede 2000 caracteres."}}));

    // In document order. Ids that differ by the ending .t1 are separate templates: both
    // morph.face.micrognathia and morph.face.micrognathia.t1 are in the list, so the ending may
    // not be dropped when ids are compared.
    const std::vector<std::string> ids{
    "early.low-anterior-implantation-niche", "morph.uterus.congenital-anomaly.t1",
    "morph.uterus.myoma-mass.t1", "morph.adnexa.mass.t1", "morph.pelvis.cul-de-sac-fluid.t1",
    "morph.cns.cranial-vault-defect.t1", "morph.cns.midline-choroid-altered.t1",
    "morph.cns.posterior-fossa-altered.t1", "morph.face.maxillary-gap.t1",
    "morph.face.cleft-lip-paramedian.t1", "morph.face.micrognathia.t1", "morph.neck.cystic-hygroma",
    "morph.abdominal-wall.defect.t1", "morph.gu.bladder-dilated.t1", "morph.spine.alteration.t1",
    "morph.limbs.segments.t1", "morph.cns.ventriculomegaly", "morph.cns.cisterna-magna-enlarged",
    "morph.cns.dandy-walker", "morph.cns.corpus-callosum-agenesis", "morph.cns.choroid-plexus-cyst",
    "morph.cns.intracranial-hemorrhage", "morph.cns.vein-of-galen", "morph.cns.craniosynostosis",
    "morph.cns.holoprosencephaly", "morph.cns.encephalocele", "morph.face.cleft-lip",
    "morph.face.primary-palate-cleft", "morph.face.micrognathia", "morph.face.nasal-bone-not-visualized",
    "morph.face.mass", "morph.thorax.diaphragmatic-hernia", "morph.thorax.cpam",
    "morph.thorax.pulmonary-sequestration", "morph.thorax.pleural-effusion", "morph.thorax.lung-lesion",
    "morph.abdominal-wall.gastroschisis", "morph.abdominal-wall.omphalocele", "morph.abdomen.ascites",
    "morph.abdomen.echogenic-bowel", "morph.abdomen.bowel-dilatation", "morph.abdomen.calcification",
    "morph.abdomen.cystic-mass", "morph.gu.empty-renal-fossa", "morph.gu.renal-agenesis", "morph.gu.mcdk",
    "morph.gu.pelvic-kidney", "morph.gu.bladder-dilated", "morph.gu.ureter-visible",
    "morph.gu.renal-parenchyma", "morph.gu.pelvic-cystic-mass", "morph.spine.open-dysraphism",
    "morph.spine.vertebral-anomaly", "morph.spine.diastematomyelia", "morph.spine.caudal-regression",
    "morph.spine.sacrococcygeal-teratoma", "morph.limbs.reduction-defect", "morph.limbs.long-bone-shape",
    "morph.limbs.long-bone-fracture", "morph.limbs.joint-contracture", "morph.limbs.clubfoot",
    "morph.limbs.polydactyly", "plac.abruption-area", "plac.bilobed-succenturiate", "plac.mass-cyst",
    "plac.chorioangioma", "plac.pas-signs", "cord.vasa-previa", "cord.cyst-mass",
    "morph.heart.echogenic-focus", "echo.chd.vsd", "echo.chd.avsd", "echo.chd.pulmonary-stenosis",
    "echo.chd.aortic-stenosis", "echo.chd.coarctation", "echo.chd.aortic-arch-interruption", "echo.chd.tof",
    "echo.chd.tga", "echo.chd.dorv", "echo.chd.truncus", "echo.ventricles.functionally-univentricular",
    "echo.ventricles.hlhs", "echo.av.tricuspid-atresia", "echo.outflow.pulmonary-atresia-ivs",
    "echo.tv.ebstein-tv-dysplasia", "echo.veins.pulmonary-venous-connection", "echo.veins.tapvc",
    "echo.veins.persistent-lsvc", "echo.veins.ductus-venosus-agenesis", "echo.arch.right-aortic-arch",
    "echo.arch.vascular-ring", "echo.mass.intracardiac", "echo.duct.ductal-constriction",
    "echo.atrial-septum.restrictive-flow"
};
    const auto& templates = catalog.at("templates");
    EXPECT_EQ(member_of_each(templates, "id"), ids);

    std::map<std::string, int> categories;
    for (const auto& item : templates) {
        SCOPED_TRACE(item.at("id").get<std::string>());
        // Counts by the displayed category name. A slight change of spelling would open a new
        // entry and fail the map comparison below.
        ++categories[item.at("category")];
        EXPECT_FALSE(item.at("label").get<std::string>().empty());
        // Each template must apply to at least one report kind and to no more than four. That the
        // kinds exist is checked in the reference test.
        const auto kinds = item.at("report_kinds").size();
        EXPECT_TRUE(kinds >= 1 && kinds <= 4);
        const auto& text = item.at("description_template").get<std::string>();
        EXPECT_FALSE(text.empty());
        // size() counts bytes, and an accented letter takes two in UTF-8. The byte count is never
        // below the number of characters, so a text that passes here also keeps to the limit of
        // 2000 characters.
        EXPECT_LE(text.size(), 2000u);
        // Both members must be present in each template, but for now with one fixed value: no
        // required tokens, and not deprecated. The first template to use either one needs this
        // check changed.
        EXPECT_TRUE(item.at("required_tokens").empty());
        EXPECT_EQ(item.at("deprecated"), false);
    }
    // The twenty categories add up to the 94 templates. Moving a template to another category
    // changes two numbers, while adding one changes a number here, the template count and the id
    // list.
    EXPECT_EQ(categories, (std::map<std::string, int>{
                              {"Sistema nervoso central", 13}, {"Coluna e extremidades", 13},
                              {"Trato geniturinário", 9},       {"Face", 8},
                              {"Abdome", 7},                    {"Placenta e cordão", 7},
                              {"Tórax", 5},                     {"Útero e anexos", 4},
                              {"Arcos", 4},                     {"Cardiopatias conotruncais", 4},
                              {"Conexões venosas", 4},          {"Septos e conexões", 3},
                              {"Vias de saída e valvas", 3},    {"Ventrículos", 2},
                              {"Vias de entrada e valvas", 2},  {"Massas e circulação", 2},
                              {"Gestação inicial", 1},          {"Face e pescoço", 1},
                              {"Parede abdominal", 1},          {"Coração", 1}}));
}

}  // namespace
}  // namespace sormavine::test
