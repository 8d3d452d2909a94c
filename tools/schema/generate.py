#!/usr/bin/env python3
"""Writes web/public/report-schema.json from the tables in this folder.

Run from anywhere: python3 tools/schema/generate.py [--check]
With --check the document is rebuilt in memory and compared with the file on
disk; the exit status tells whether they differ.
"""

import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import catalog  # noqa: E402
import pathology  # noqa: E402
from fields import FIELDS  # noqa: E402

OUTPUT = Path(__file__).resolve().parents[2] / "web" / "public" / "report-schema.json"


def option_items(pairs):
    return [{"value": value, "label": label} for value, label in pairs]


def report_record(r):
    visible, required, help_text, default, values = r["indication"]
    return {
        "report_kind": r["kind"],
        "title": r["title"],
        "subtitle": r["subtitle"],
        "symbol": r["symbol"],
        "window_label": r["window"],
        "requires_gestational_context": r["dating"],
        "group_ids": r["groups"],
        "primary_field_keys": r["primary"],
        "clinical_defaults": r["defaults"],
        "reference_setting_keys": r["refs"],
        "technical_indication": {
            "visible": visible,
            "required": required,
            "label": "Indicação clínica",
            "help": help_text,
            "default_value": default,
            "options": option_items((v, catalog.INDICATION_LABELS[v]) for v in values),
        },
        "technical_defaults": {"route": r["route"], "transducer": r["transducer"]},
    }


def reference_setting(key, label, help_text, default, options):
    return {
        "key": key,
        "label": label,
        "help": help_text,
        "default_value": default,
        "options": [{"value": v, "label": l, "detail": d} for v, l, d in options],
        "depends_on": None,
    }


def build():
    defaults = {key: default for key, _, _, default, _ in catalog.REFERENCE_SETTINGS}
    return {
        "schema_version": catalog.SCHEMA_VERSION,
        "pathology_catalog": pathology.catalog(),
        "categories": [
            {"id": cid, "title": title, "subtitle": subtitle, "symbol": symbol, "report_kinds": kinds}
            for cid, title, subtitle, symbol, kinds in catalog.CATEGORIES
        ],
        "reports": [report_record(r) for r in catalog.REPORTS],
        "groups": [
            {"id": gid, "title": title, "symbol": symbol, "field_keys": keys}
            for gid, title, symbol, keys in catalog.GROUPS
        ],
        "fields": FIELDS,
        "default_references": {key: defaults[key] for key in catalog.DEFAULT_REFERENCE_ORDER},
        "reference_settings": [reference_setting(*s) for s in catalog.REFERENCE_SETTINGS],
        "exam_technical": {
            "routes": option_items(catalog.ROUTES),
            "transducers": option_items(catalog.TRANSDUCERS),
            "transducer_help": catalog.TRANSDUCER_HELP,
        },
    }


def render():
    # Two-space indentation, UTF-8 as is, and no newline after the closing brace.
    return json.dumps(build(), ensure_ascii=False, indent=2).encode("utf-8")


def main(argv):
    data = render()
    if "--check" in argv:
        current = OUTPUT.read_bytes() if OUTPUT.exists() else b""
        if current != data:
            print(f"{OUTPUT} is out of date; run {Path(__file__).name}", file=sys.stderr)
            return 1
        return 0
    OUTPUT.parent.mkdir(parents=True, exist_ok=True)
    OUTPUT.write_bytes(data)
    print(f"{OUTPUT}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
