"""Builders for the visibility conditions that the page evaluates."""


def eq(field, value):
    return {"op": "equals", "field": field, "value": value}


def absent(field):
    return {"op": "absent", "field": field}


def present(field):
    return {"op": "present", "field": field}


def above(field, value):
    return {"op": "number_above", "field": field, "value": value}


def outside(field, low, high):
    return {"op": "number_outside", "field": field, "min": low, "max": high}


def any_in(fields, values):
    return {"op": "any_field_in", "fields": list(fields), "values": list(values)}


def any_of(*conditions):
    return {"any_of": list(conditions)}
