/*
 * Checks validate_network_schema with a table of small edits to the shared fixture. Each case
 * alters the fetched copy, and a few also alter the embedded one; the runner builds both and
 * compares the verdict with the expected one. Unless a case sets a version, both sides carry the
 * same one, which is accepted, so the edit decides. Where an edit would upset a second rule, the
 * case usually repairs that side effect too. The number opening a case name is the rule it is
 * about, and accepted cases mark where that rule stops.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "schema/schema_fixture.h"
#include "schema/schema_validation.h"

namespace sormavine::schema {
namespace {

using Change = std::function<void(Json&)>;

// Indices into the fixture's lists.
enum ReportAt { kObstetric1 = 0, kObstetric2 = 1, kThyroid = 2 };
// Unscoped enumerators share the namespace, so the thyroid group cannot reuse kThyroid, which is
// already the report's index.
enum GroupAt { kMetadata = 0, kFirstTrimester = 1, kBiometry = 2, kThyroidGroup = 3 };
// Positions in the fixture's "fields" list, in the same order as the JSON text. A field inserted
// in the middle there shifts the later values here, and cases would then edit the wrong field
// without a compile error.
enum FieldAt {
    kExamDate = 0,
    kGaWeeks = 1,
    kCrl = 2,
    kCrlReason = 3,
    kNasalBone = 4,
    kBpd = 5,
    kMbv = 6,
    kThyroidFindings = 7,
    kThyroidNotes = 8,
};
// Suffixed because kCrl and kBiometry are already taken by the field and group indices.
enum SettingAt { kCrlSetting = 0, kBiometrySetting = 1 };

// Like the helpers below, returns a reference into s, so an assignment through it edits the schema
// under test. Nothing checks the index; use the enumerators above.
Json& report(Json& s, int i) { return s["reports"][i]; }
Json& group(Json& s, int i) { return s["groups"][i]; }
Json& field(Json& s, int i) { return s["fields"][i]; }
Json& setting(Json& s, int i) { return s["reference_settings"][i]; }
// Reached through its report, so it takes a ReportAt index.
Json& indication(Json& s, int i) { return s["reports"][i]["technical_indication"]; }

// A thyroid report kind added to the fixture and listed in its category.
void add_thyroid_doppler(Json& s) {
    // A copy and not a reference: the fixture's own tireoide entry has to keep its name.
    Json added = s["reports"][kThyroid];
    added["report_kind"] = "tireoide_com_doppler";
    s["reports"].push_back(added);
    // Without this the new kind would be in no category, and "4 adds a report kind" would be
    // refused as in case 13.1.
    s["categories"][1]["report_kinds"].push_back("tireoide_com_doppler");
}

// One edit to the fetched copy, optionally one to the embedded copy, and the verdict expected for
// the pair.
struct RuleCase {
    std::string name;
    // Must not be empty, since small_schema_with calls it unconditionally; the identical copy uses
    // a lambda that does nothing.
    Change fetched;
    bool accepted;
    // nullptr leaves this function empty, which the runner reads as "use the plain fixture".
    Change embedded = nullptr;
};

// The table is built on the first call and shared afterwards. When adding a refused case, keep the
// other rules satisfied: the test sees only accepted or refused, so a second broken rule would
// hide a failure of the one named.
const std::vector<RuleCase>& rule_cases() {
    static const std::vector<RuleCase> cases = {
        {"identical copy", [](Json&) {}, true},
        {"extra keys anywhere", [](Json& s) {
             // Neither new keys nor the type of compact_label matters here: the fixture holds a
             // string for it on ga_weeks, and the number 5 on crl still passes.
             s["extra"] = 1;
             group(s, kMetadata)["extra"] = Json::array();
             field(s, kCrl)["compact_label"] = 5;
         }, true},
        {"records in list form", [](Json& s) {
             // A record may also come as an array of its values, in the order id, title, symbol,
             // field_keys. The right-hand side is built in full before g is overwritten, so
             // reading from g there works.
             Json& g = group(s, kBiometry);
             g = Json::array({g["id"], g["title"], g["symbol"], g["field_keys"]});
         }, true},
        // 1-2: decoding
        {"1 fetched does not decode", [](Json& s) { s.erase("exam_technical"); }, false},
        {"2 embedded does not decode", [](Json&) {}, false, [](Json& s) { s["schema_version"] = 7; }},
        // 3: version
        {"3 older version", [](Json& s) { s["schema_version"] = "2026-09-03.6"; }, false},
        {"3 newer day", [](Json& s) { s["schema_version"] = "2026-09-04"; }, true},
        {"3 newer revision", [](Json& s) { s["schema_version"] = "2026-09-03.7.1"; }, true},
        {"3 trailing zero is equal", [](Json& s) { s["schema_version"] = "2026-09-03.7.0"; }, true},
        {"3 no digits against digits", [](Json& s) { s["schema_version"] = "dev"; }, false},
        {"3 no digits on both sides", [](Json& s) { s["schema_version"] = "dev"; }, true,
         [](Json& s) { s["schema_version"] = "dev"; }},
        // 4: report kinds of the embedded copy
        {"4 drops a report kind", [](Json& s) { s["schema_version"] = "2026-09-04"; }, false,
         [](Json& s) { add_thyroid_doppler(s); }},
        {"4 adds a report kind", [](Json& s) {
             // The mirror of the case above: a kind only the embedded copy has is a refusal, a
             // kind only the fetched copy has is welcome. The version 2026-09-04 is later than
             // 2026-09-03.7 at the day, before the revision counts.
             s["schema_version"] = "2026-09-04";
             add_thyroid_doppler(s);
         }, true},
        // 5: non-blank version (both sides equal, so only this rule decides)
        {"5 version of Unicode white space", [](Json& s) { s["schema_version"] = "\u00a0\u3000"; }, false,
         [](Json& s) { s["schema_version"] = "\u00a0\u3000"; }},
        {"5 zero-width space is not white space", [](Json& s) { s["schema_version"] = "\u200b"; }, true,
         [](Json& s) { s["schema_version"] = "\u200b"; }},
        // 6: uniqueness
        {"6 repeated category id", [](Json& s) { s["categories"][1]["id"] = "obstetricia"; }, false},
        {"6 repeated report kind", [](Json& s) { s["reports"].push_back(s["reports"][kThyroid]); }, false},
        {"6 repeated group id", [](Json& s) { s["groups"].push_back(s["groups"][kThyroidGroup]); }, false},
        {"6 repeated field key", [](Json& s) { s["fields"].push_back(s["fields"][kThyroidNotes]); }, false},
        {"6 repeated setting key", [](Json& s) {
             // The copied setting is valid in itself, so only its repeated key can refuse the
             // schema.
             s["reference_settings"].push_back(s["reference_settings"][kCrlSetting]);
         }, false},
        // 7: categories
        {"7 empty category id", [](Json& s) { s["categories"][1]["id"] = ""; }, true},
        {"7 blank category title", [](Json& s) { s["categories"][0]["title"] = " \t\n"; }, false},
        {"7 blank category subtitle", [](Json& s) { s["categories"][0]["subtitle"] = ""; }, false},
        {"7 category without report kinds", [](Json& s) {
             // The kind moves to the first category, so it stays covered (13.1) and the emptied
             // list is the only break.
             s["categories"][1]["report_kinds"] = Json::array();
             s["categories"][0]["report_kinds"].push_back("tireoide");
         }, false},
        {"7 category repeats a report kind", [](Json& s) { s["categories"][1]["report_kinds"].push_back("tireoide"); },
         false},
        {"7 category names an unknown kind", [](Json& s) { s["categories"][1]["report_kinds"].push_back("mamas"); },
         false},
        {"7 report kind in two categories", [](Json& s) { s["categories"][1]["report_kinds"].push_back("obstetrico1_tri"); },
         true},
        // 8: groups
        {"8 empty group id", [](Json& s) {
             // The id changes both in the group and in the report that names it; changing one
             // alone would leave the report with an unknown group, refused as in 9.6.
             group(s, kThyroidGroup)["id"] = "";
             report(s, kThyroid)["group_ids"] = Json::array({""});
         }, true},
        {"8 blank group title", [](Json& s) { group(s, kBiometry)["title"] = "\u2003"; }, false},
        {"8 blank group symbol", [](Json& s) { group(s, kBiometry)["symbol"] = ""; }, false},
        {"8 group without fields", [](Json& s) {
             // The two biometry fields move to metadata, which obstetrico2_tri also uses. They
             // therefore still belong to a group (13.3), and its primary field bpd stays within
             // its groups (9.11).
             group(s, kBiometry)["field_keys"] = Json::array();
             group(s, kMetadata)["field_keys"].push_back("bpd");
             group(s, kMetadata)["field_keys"].push_back("mbv_mm");
         }, false},
        {"8 group repeats a field", [](Json& s) { group(s, kBiometry)["field_keys"].push_back("bpd"); }, false},
        {"8 group names an unknown field", [](Json& s) { group(s, kBiometry)["field_keys"].push_back("hc"); }, false},
        // 9: reports
        {"9.1 blank title", [](Json& s) { report(s, kThyroid)["title"] = " "; }, false},
        {"9.1 blank subtitle", [](Json& s) { report(s, kThyroid)["subtitle"] = ""; }, false},
        {"9.1 blank symbol", [](Json& s) { report(s, kThyroid)["symbol"] = "\u00a0"; }, false},
        {"9.1 blank window label", [](Json& s) { report(s, kThyroid)["window_label"] = "\u2028"; }, false},
        {"9.2 blank indication label", [](Json& s) { indication(s, kThyroid)["label"] = ""; }, false},
        {"9.3 visible indication with blank help", [](Json& s) { indication(s, kThyroid)["help"] = " "; }, false},
        {"9.3 visible indication without options", [](Json& s) {
             // This report's default_value is null, so an empty option list does not also break
             // 9.5.
             indication(s, kThyroid)["options"] = Json::array();
         }, false},
        {"9.3 hidden but required indication", [](Json& s) { indication(s, kObstetric2)["required"] = true; }, false},
        {"9.4 repeated indication value", [](Json& s) {
             // The label is new, so the refusal comes from the value "other" being there already.
             indication(s, kObstetric1)["options"].push_back(Json{{"value", "other"}, {"label", "Outra"}});
         }, false},
        {"9.4 repeated indication label", [](Json& s) {
             // The reverse of the case above: a new value with a label already in use passes, so
             // only values must be unique.
             indication(s, kObstetric1)["options"].push_back(Json{{"value", "third"}, {"label", "Outro"}});
         }, true},
        {"9.5 default not among options", [](Json& s) { indication(s, kObstetric1)["default_value"] = "pain"; }, false},
        {"9.5 default with no options", [](Json& s) { indication(s, kObstetric2)["default_value"] = ""; }, false},
        {"9.6 no groups", [](Json& s) {
             report(s, kThyroid)["group_ids"] = Json::array();
             // Primary fields must lie within the report's groups, so with no groups left this
             // list has to be empty too.
             report(s, kThyroid)["primary_field_keys"] = Json::array();
         }, false},
        {"9.6 repeated group", [](Json& s) { report(s, kThyroid)["group_ids"].push_back("thyroid"); }, false},
        {"9.6 unknown group", [](Json& s) { report(s, kThyroid)["group_ids"].push_back("mamas"); }, false},
        {"9.7 repeated reference setting", [](Json& s) { report(s, kObstetric1)["reference_setting_keys"].push_back("crl"); },
         false},
        {"9.7 unknown reference setting", [](Json& s) { report(s, kThyroid)["reference_setting_keys"].push_back("efw"); },
         false},
        {"9.8 repeated route", [](Json& s) { report(s, kObstetric1)["technical_defaults"]["route"].push_back("transabdominal"); },
         false},
        {"9.8 unknown route", [](Json& s) { report(s, kThyroid)["technical_defaults"]["route"].push_back("oral"); }, false},
        {"9.9 repeated transducer", [](Json& s) { report(s, kThyroid)["technical_defaults"]["transducer"].push_back("linear"); },
         false},
        {"9.9 unknown transducer", [](Json& s) { report(s, kThyroid)["technical_defaults"]["transducer"] = Json::array({"Linear"}); },
         false},
        {"9.10 one report's groups share a field", [](Json& s) { group(s, kBiometry)["field_keys"].push_back("exam_date"); },
         false},
        {"9.10 groups of different reports share a field", [](Json& s) {
             // metadata and thyroid now both hold exam_date, but no report uses both groups. In
             // the case above, obstetrico2_tri uses metadata as well as biometry, so there the
             // shared field is refused.
             group(s, kThyroidGroup)["field_keys"].push_back("exam_date");
         }, true},
        {"9.11 primary field outside the report's groups", [](Json& s) {
             // crl is a known field, but it sits in first_trimester, which obstetrico2_tri does
             // not use.
             report(s, kObstetric2)["primary_field_keys"].push_back("crl");
         }, false},
        {"9.11 repeated primary field", [](Json& s) { report(s, kObstetric2)["primary_field_keys"].push_back("bpd"); },
         false},
        // 10: fields
        {"10.1 blank key", [](Json& s) {
             // Renamed in the field and in the group that lists it. Otherwise the group would name
             // an unknown field (8) and the field would be in no group (13.3).
             field(s, kThyroidNotes)["key"] = " ";
             group(s, kThyroidGroup)["field_keys"][1] = " ";
         }, false},
        {"10.1 blank label", [](Json& s) { field(s, kThyroidNotes)["label"] = "\t"; }, false},
        {"10.2 blank unit", [](Json& s) { field(s, kCrl)["unit"] = ""; }, false},
        {"10.2 blank help", [](Json& s) { field(s, kCrl)["help"] = " "; }, false},
        {"10.3 repeated option value", [](Json& s) {
             // Only the value repeats; the label differs from the existing one.
             field(s, kCrlReason)["options"].push_back(Json{{"value", "position"}, {"label", "Outra posição"}});
         }, false},
        {"10.3 blank option label", [](Json& s) { field(s, kCrlReason)["options"][0]["label"] = " "; }, false},
        {"10.4 options on a text field", [](Json& s) {
             // The option is well formed, so the refusal comes from a text field having options at
             // all.
             field(s, kThyroidNotes)["options"] = Json::array({Json{{"value", "a"}, {"label", "A"}}});
         }, false},
        {"10.4 options field without options", [](Json& s) { field(s, kCrlReason)["options"] = Json::array(); }, false},
        {"10.5 decimal without max digits", [](Json& s) { field(s, kBpd)["max_fraction_digits"] = nullptr; }, false},
        {"10.5 decimal with 7 max digits", [](Json& s) { field(s, kBpd)["max_fraction_digits"] = 7; }, false},
        {"10.5 decimal with 6 and 6 digits", [](Json& s) {
             // Six is the highest accepted maximum, as the case above refuses 7. Display digits
             // may equal the maximum even though bpd has no scale.
             field(s, kBpd)["max_fraction_digits"] = 6;
             field(s, kBpd)["display_fraction_digits"] = 6;
         }, true},
        {"10.5 decimal without display digits", [](Json& s) { field(s, kBpd)["display_fraction_digits"] = nullptr; },
         false},
        {"10.5 display digits past max", [](Json& s) { field(s, kBpd)["display_fraction_digits"] = 3; }, false},
        {"10.5 scale 3 earns no digit", [](Json& s) { field(s, kMbv)["display_scale"] = 3; }, false},
        {"10.5 scale null earns no digit", [](Json& s) {
             // mbv_mm shows 2 digits with a maximum of 1, which passes only because scale 10 earns
             // one more: 1 + 1 = 2. With null the allowance stays at 1 and the 2 is too many.
             field(s, kMbv)["display_scale"] = nullptr;
         }, false},
        {"10.5 scale 0.1 earns no digit", [](Json& s) { field(s, kMbv)["display_scale"] = 0.1; }, false},
        {"10.5 scale 1000 earns three", [](Json& s) {
             // Three digits earned on top of the maximum of 1 allow exactly 4.
             field(s, kMbv)["display_scale"] = 1000;
             field(s, kMbv)["display_fraction_digits"] = 4;
         }, true},
        {"10.5 scale 1000 earns only three", [](Json& s) {
             // The same allowance of 1 + 3 = 4, now exceeded by one.
             field(s, kMbv)["display_scale"] = 1000;
             field(s, kMbv)["display_fraction_digits"] = 5;
         }, false},
        {"10.5 bounds on a decimal", [](Json& s) { field(s, kBpd)["integer_bounds"] = Json::array({0, 10}); }, false},
        {"10.5 max digits on an integer", [](Json& s) { field(s, kGaWeeks)["max_fraction_digits"] = 0; }, false},
        {"10.5 display digits on a text", [](Json& s) { field(s, kThyroidNotes)["display_fraction_digits"] = 0; }, false},
        {"10.5 bounds reversed", [](Json& s) { field(s, kGaWeeks)["integer_bounds"] = Json::array({6, 0}); }, false},
        {"10.5 equal bounds", [](Json& s) { field(s, kGaWeeks)["integer_bounds"] = Json::array({0, 0}); }, true},
        {"10.5 negative bounds compared signed", [](Json& s) {
             // The lowest 64-bit value is written as a subtraction because 9223372036854775808
             // does not fit a long long, so it cannot be a literal that is then negated.
             field(s, kGaWeeks)["integer_bounds"] = Json::array({-9223372036854775807LL - 1, -1});
         }, true},
        {"10.5 bounds on a text field", [](Json& s) { field(s, kThyroidNotes)["integer_bounds"] = Json::array({0, 1}); }, false},
        {"10.6 reason for itself", [](Json& s) { field(s, kCrlReason)["reason_for"] = "crl_unavailable_reason"; }, false},
        {"10.6 reason for an unknown field", [](Json& s) { field(s, kCrlReason)["reason_for"] = "hc"; }, false},
        {"10.7 display unit on a text field", [](Json& s) { field(s, kThyroidNotes)["display_unit"] = "cm"; }, false},
        {"10.7 blank display unit", [](Json& s) { field(s, kMbv)["display_unit"] = " "; }, false},
        {"10.8 scale without display unit", [](Json& s) { field(s, kMbv)["display_unit"] = nullptr; }, false},
        {"10.8 scale zero", [](Json& s) { field(s, kMbv)["display_scale"] = 0; }, false},
        {"10.8 negative scale", [](Json& s) { field(s, kMbv)["display_scale"] = -10; }, false},
        {"10.8 scale 2.5 earns no digit but passes", [](Json& s) {
             // A scale need not be a power of ten to be valid; it just adds no display digit. The
             // fixture's 2 display digits would then exceed the maximum of 1, so the next line
             // lowers them to 1.
             field(s, kMbv)["display_scale"] = 2.5;
             field(s, kMbv)["display_fraction_digits"] = 1;
         }, true},
        {"10.9 default 1", [](Json& s) { field(s, kThyroidNotes)["default_value"] = 1; }, true},
        {"10.9 default at the signed limit", [](Json& s) {
             // The largest signed 64-bit integer. That a text field may carry an integer default
             // shows that the rule looks at the value and not at the field's input.
             field(s, kThyroidNotes)["default_value"] = 9223372036854775807LL;
         }, true},
        {"10.9 default past the signed limit", [](Json& s) {
             // One above the signed maximum, which needs an unsigned literal.
             field(s, kThyroidNotes)["default_value"] = 9223372036854775808ULL;
         }, false},
        {"10.9 default 1.5", [](Json& s) { field(s, kGaWeeks)["default_value"] = 1.5; }, false},
        {"10.9 default 1.0", [](Json& s) { field(s, kGaWeeks)["default_value"] = 1.0; }, false},
        {"10.9 default text", [](Json& s) { field(s, kGaWeeks)["default_value"] = "1"; }, false},
        {"10.9 default boolean", [](Json& s) { field(s, kNasalBone)["default_value"] = true; }, false},
        {"10.10 condition that is not an object", [](Json& s) { field(s, kCrlReason)["visible_when"].push_back(1); },
         false},
        {"10.11 only the true label", [](Json& s) { field(s, kNasalBone)["boolean_false_label"] = nullptr; }, false},
        {"10.11 labels on a text field", [](Json& s) {
             // Both labels are given, so the pair is complete and only the field's input type can
             // refuse it.
             field(s, kThyroidNotes)["boolean_true_label"] = "Sim";
             field(s, kThyroidNotes)["boolean_false_label"] = "Não";
         }, false},
        {"10.11 blank false label", [](Json& s) { field(s, kNasalBone)["boolean_false_label"] = ""; }, false},
        {"10 any capture policy", [](Json& s) { field(s, kCrl)["capture_policy"] = "manual_only"; }, true},
        // 11: reference settings
        {"11.1 blank label", [](Json& s) { setting(s, kCrlSetting)["label"] = ""; }, false},
        {"11.1 blank help", [](Json& s) { setting(s, kCrlSetting)["help"] = "\u0085"; }, false},
        {"11.2 no options", [](Json& s) { setting(s, kBiometrySetting)["options"] = Json::array(); }, false},
        {"11.2 repeated option value", [](Json& s) {
             // Repeats the value of option 0. The default who2017 is still offered, so 11.3 holds.
             setting(s, kBiometrySetting)["options"][1]["value"] = "who2017";
         }, false},
        {"11.3 default not an option", [](Json& s) {
             // Changed in both places so that the two defaults still agree (11.4); the value is
             // simply not among the options.
             setting(s, kBiometrySetting)["default_value"] = "intergrowth";
             s["default_references"]["biometry"] = "intergrowth";
         }, false},
        {"11.4 default differs from default_references", [](Json& s) {
             // This value is an offered option, but the setting's own default is who2017, so the
             // two places disagree.
             s["default_references"]["biometry"] = "equipment_hadlock1984";
         }, false},
        {"11.4 default_references lacks the key", [](Json& s) { s["default_references"].erase("biometry"); }, false},
        {"11.5 option without detail", [](Json& s) { setting(s, kCrlSetting)["options"][1].erase("detail"); }, false},
        {"11.5 blank option detail", [](Json& s) { setting(s, kCrlSetting)["options"][1]["detail"] = " "; }, false},
        {"11.5 blank option label", [](Json& s) { setting(s, kCrlSetting)["options"][1]["label"] = ""; }, false},
        {"11.5 blank option value", [](Json& s) { setting(s, kCrlSetting)["options"][1]["value"] = ""; }, true},
        {"11.6 depends on itself", [](Json& s) {
             // who2017 is a value biometry does offer, so the self-reference is the only break.
             setting(s, kBiometrySetting)["depends_on"] = Json{{"setting_key", "biometry"}, {"value", "who2017"}};
         }, false},
        {"11.6 depends on an unknown setting", [](Json& s) {
             // Only the key changes; the required value stays as in the fixture.
             setting(s, kBiometrySetting)["depends_on"]["setting_key"] = "efw";
         }, false},
        {"11.6 depends on a value not offered", [](Json& s) {
             // The value must be offered by the setting depended on. who2017 belongs to biometry,
             // while crl offers intergrowth2014 and robinson1975.
             setting(s, kBiometrySetting)["depends_on"]["value"] = "who2017";
         }, false},
        // 12: exam technique
        {"12 no routes", [](Json& s) {
             // The reports' default routes are emptied as well, since any left over would be
             // unknown and refused by 9.8.
             s["exam_technical"]["routes"] = Json::array();
             for (auto& r : s["reports"]) r["technical_defaults"]["route"] = Json::array();
         }, false},
        {"12 no transducers", [](Json& s) {
             // As with routes: leftover default transducers would break 9.9.
             s["exam_technical"]["transducers"] = Json::array();
             for (auto& r : s["reports"]) r["technical_defaults"]["transducer"] = Json::array();
         }, false},
        {"12 blank transducer help", [](Json& s) { s["exam_technical"]["transducer_help"] = " "; }, false},
        {"12 repeated route value", [](Json& s) {
             // A new label does not help; the value decides.
             s["exam_technical"]["routes"].push_back(Json{{"value", "transabdominal"}, {"label", "Outra"}});
         }, false},
        {"12 blank route value", [](Json& s) {
             // Replaces transvaginal, which only obstetrico2_tri lists by default, so that report
             // drops it to keep 9.8 satisfied. Unlike a reference setting's option value (11.5), a
             // route value may not be blank.
             s["exam_technical"]["routes"][1]["value"] = " ";
             report(s, kObstetric2)["technical_defaults"]["route"] = Json::array({"transabdominal"});
         }, false},
        {"12 blank transducer label", [](Json& s) { s["exam_technical"]["transducers"][0]["label"] = ""; }, false},
        {"12 blank option detail", [](Json& s) { s["exam_technical"]["transducers"][0]["detail"] = " "; }, true},
        // 13: coverage
        {"13.1 report kind in no category", [](Json& s) {
             // tireoide loses its only category. The list stays non-empty, and sharing
             // obstetrico1_tri with the other category is allowed, so rule 7 holds.
             s["categories"][1]["report_kinds"] = Json::array({"obstetrico1_tri"});
         }, false},
        {"13.2 group used by no report", [](Json& s) {
             // The group is complete and its id is new. bpd is also in biometry, but sharing
             // matters only within one report, and no report uses this group.
             s["groups"].push_back(Json{{"id", "spare"}, {"title", "Reserva"}, {"symbol", "box"}, {"field_keys", Json::array({"bpd"})}});
         }, false},
        {"13.3 field in no group", [](Json& s) {
             // A copy of a valid field under a new key, so it breaks neither uniqueness nor the
             // field rules; it is just not listed by any group.
             Json spare = s["fields"][kThyroidNotes];
             spare["key"] = "spare";
             s["fields"].push_back(spare);
         }, false},
        {"13.4 extra key in default_references", [](Json& s) { s["default_references"]["efw"] = "hadlock1991"; },
         false},
    };
    return cases;
}

// The baseline for the table: if the plain fixture were refused, the refusals expected there would
// prove nothing.
TEST(SchemaValidation, FixtureValidatesAgainstItself) {
    EXPECT_TRUE(validate_network_schema(test::small_schema(), test::small_schema()));
}

TEST(SchemaValidation, EachRuleRefusesItsBreak) {
    for (const auto& c : rule_cases()) {
        const Json fetched = test::small_schema_with(c.fetched);
        // The empty function is tested here because small_schema_with would throw when calling it.
        const Json embedded = c.embedded ? test::small_schema_with(c.embedded) : test::small_schema();
        // A mismatch does not stop the loop, so one run lists each wrong verdict under its case
        // name.
        EXPECT_EQ(validate_network_schema(fetched, embedded), c.accepted) << c.name;
    }
}

// Guards against validation normalising its arguments in place, since the caller goes on using the
// values it passed.
TEST(SchemaValidation, LeavesTheCallersValuesAlone) {
    const Json fetched = test::small_schema_with([](Json& s) { s["schema_version"] = "2026-09-04"; });
    const Json embedded = test::small_schema();
    // A deep copy taken before the call; the embedded side needs none, as it can be compared with
    // a fresh fixture.
    const Json fetched_before = fetched;
    // Acceptance is required so that the comparison follows a run in which no rule refused the
    // schema.
    ASSERT_TRUE(validate_network_schema(fetched, embedded));
    EXPECT_EQ(fetched, fetched_before);
    EXPECT_EQ(embedded, test::small_schema());
}

}  // namespace
}  // namespace sormavine::schema
