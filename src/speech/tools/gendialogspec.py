#!/usr/bin/env python3
"""Generates the compiled-in dialog catalogue from its tables.

Reads the catalogue tables (intents, slots, enumeration members, intent groups, dynamic-vocabulary
rows), checks every rule the lookups and their users rely on (id kinds and ranges, unique ids and
names, every referenced slot, enumeration type and intent group present, member values, engine
values, counts, the numbers other code compiles in) and writes:
  - a C++ source with the constant rows that the lookup tables are filled from at load,
  - the header of compile-time mirrors (gen::NluSlot, gen::SpeechEntertainmentSource).
Any broken rule stops the build with a message naming the row.
"""
import argparse
import re
import sys

KIND_INTENT, KIND_SLOT, KIND_GROUP = 1, 2, 3
SCALAR_TYPES = ("SDT_String", "SDT_Int", "SDT_Boolean", "SDT_JSONObjectList", "CommandList")
NAME_RE = re.compile(r"^[A-Za-z0-9_]+$")
OFFBOARD_STATUS_SLOT = 8350
STATION_GENRE_SLOT = "RECOG_SLOT_Ent_StationGenre"
STATION_GENRE_TYPE = "ENUM_SpeechStationGenre"
MIRRORED_ENUM_TYPE = "ENUM_SpeechEntertainmentSource"
COUNTS = {"intents": 375, "slots": 158, "enumeration slots": 30, "enumeration types": 28,
          "enumeration members": 212, "intent groups": 108, "dynamic-vocabulary rows": 18,
          "station genres": 43, "intents without the offboard status slot": 3}
# Numbers that other code compiles in.
KNOWN_INTENTS = {4316: "INTENT_Apps_StartApp", 4668: "INTENT_Ent_ShowMediaDevice",
                 4224: "INTENT_Ent_PlayListSlot", 4286: "INTENT_Mes_MessageWordSubstitute",
                 4911: "INTENT_Gen_ThirdParty_Subdialog", 4910: "INTENT_Gen_ThirdParty_Keyword",
                 4622: "INTENT_Nav_POI_OnlineSearch_Slot", 4099: "INTENT_Nav_SetDestination"}
KNOWN_SLOTS = {8350: "RECOG_SLOT_Main_OffboardServerStatus", 8435: "RECOG_SLOT_Gen_Payload",
               8312: "RECOG_SLOT_Main_RecordedFile_KOV", 8209: STATION_GENRE_SLOT}
KNOWN_GROUPS = {  # id: (engine value, name)
    12289: (105, "INTENTGROUP_TOPLEVEL"), 12368: (18, "INTENTGROUP_COM_OFFICE_DICTATION_RECORDING"),
    12365: (76, "INTENTGROUP_NAVIGATION_POI_ONLINE"), 12442: (104, "INTENTGROUP_THIRDPARTY_SUBDIALOG"),
    12402: (43, "INTENTGROUP_NAV_LEVEL_JAPAN_KOREA_CONTINUE"), 12314: (54, "INTENTGROUP_NAVIGATION_ADDRESS_CITY"),
    12381: (56, "INTENTGROUP_NAVIGATION_ADDRESS_DISTRICT"), 12315: (60, "INTENTGROUP_NAVIGATION_ADDRESS_STREET"),
}


class TableError(Exception):
    pass


def fail(where, text):
    raise TableError("%s: %s" % (where, text))


def read_table(path, columns):
    """Rows of a tab-separated table as (where, [columns]); '#' lines and blank lines are skipped."""
    rows = []
    with open(path, encoding="ascii") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            where = "%s:%d" % (path, n)
            cols = line.split("\t")
            if len(cols) != columns:
                fail(where, "expected %d tab-separated columns, found %d" % (columns, len(cols)))
            if any(c != c.strip() or not c for c in cols):
                fail(where, "a column is empty or has surrounding blanks")
            rows.append((where, cols))
    return rows


def number(where, text):
    if not re.match(r"^\d+$", text):
        fail(where, "'%s' is not a number" % text)
    return int(text)


def id_list(where, text):
    """A comma-separated list of ids, or '-' for none."""
    if text == "-":
        return []
    return [number(where, part.strip()) for part in text.split(",")]


def check_id(where, ident, kind):
    if ident // 4096 != kind or ident % 4096 == 0:
        fail(where, "id %d is not of kind %d (%d..%d)" % (ident, kind, kind * 4096 + 1, kind * 4096 + 4095))


def check_name(where, name, prefix):
    if not name.startswith(prefix) or not NAME_RE.match(name) or len(name) == len(prefix):
        fail(where, "'%s' must begin with %s and hold letters, digits and '_'" % (name, prefix))


def unique(rows, key, what):
    seen = {}
    for r in rows:
        k = r[key]
        if k in seen:
            fail(r["where"], "%s %s repeats %s" % (what, k, seen[k]))
        seen[k] = r["where"]


def read_catalogue(a):
    enums = []  # [{type, members, where}] in table order
    by_type = {}
    for where, (etype, value, member) in read_table(a.enumerations, 3):
        check_name(where, etype, "ENUM_")
        if not NAME_RE.match(member):
            fail(where, "member '%s' must hold letters, digits and '_'" % member)
        value = number(where, value)
        entry = by_type.get(etype)
        if entry is None:
            if value != 0:
                fail(where, "the first member of %s must have value 0" % etype)
            if not member.endswith("_NotSet"):
                fail(where, "the first member of %s must end in _NotSet" % etype)
            entry = {"type": etype, "members": [], "where": where}
            by_type[etype] = entry
            enums.append(entry)
        elif enums[-1] is not entry:
            fail(where, "the members of %s must stand together" % etype)
        if value != len(entry["members"]):
            fail(where, "%s: value %d, expected %d (values follow the member order)"
                 % (member, value, len(entry["members"])))
        entry["members"].append(member)
    owner = {}
    for e in enums:
        for m in e["members"]:
            if m in owner:
                fail(e["where"], "member %s belongs to %s already" % (m, owner[m]))
            owner[m] = e["type"]

    slots = []
    for where, (ident, name, stype) in read_table(a.slots, 3):
        ident = number(where, ident)
        check_id(where, ident, KIND_SLOT)
        check_name(where, name, "RECOG_SLOT_")
        if stype not in SCALAR_TYPES and stype not in by_type:
            fail(where, "type %s is neither one of %s nor an enumeration type of %s"
                 % (stype, ", ".join(SCALAR_TYPES), a.enumerations))
        slots.append({"where": where, "id": ident, "name": name, "type": stype})
    unique(slots, "id", "slot id")
    unique(slots, "name", "slot name")
    slot_ids = {s["id"] for s in slots}
    used_types = {s["type"] for s in slots if s["type"] in by_type}
    for e in enums:
        if e["type"] not in used_types:
            fail(e["where"], "enumeration type %s serves no slot" % e["type"])
    members_by_slots = {}
    for s in slots:
        if s["type"] in by_type:
            members_by_slots.setdefault(s["type"], []).append(s["id"])

    intents = []
    listed = set()
    for where, (ident, name, slot_list) in read_table(a.intents, 3):
        ident = number(where, ident)
        check_id(where, ident, KIND_INTENT)
        check_name(where, name, "INTENT_")
        ids = id_list(where, slot_list)
        if len(set(ids)) != len(ids):
            fail(where, "%s lists a slot twice" % name)
        for s in ids:
            if s not in slot_ids:
                fail(where, "%s lists slot %d, which is not in %s" % (name, s, a.slots))
        listed.update(ids)
        intents.append({"where": where, "id": ident, "name": name, "slots": ids})
    unique(intents, "id", "intent id")
    unique(intents, "name", "intent name")
    for s in slots:
        if s["id"] not in listed:
            fail(s["where"], "slot %s is listed by no intent" % s["name"])

    groups = []
    for where, (value, ident, name) in read_table(a.intent_groups, 3):
        value, ident = number(where, value), number(where, ident)
        check_id(where, ident, KIND_GROUP)
        check_name(where, name, "INTENTGROUP_")
        if value != len(groups):
            fail(where, "engine value %d, expected %d (rows stand in engine value order, from 0)"
                 % (value, len(groups)))
        groups.append({"where": where, "value": value, "id": ident, "name": name})
    unique(groups, "id", "intent-group id")
    unique(groups, "name", "intent-group name")
    group_ids = {g["id"] for g in groups}

    dynamic = []
    for where, (dtype, group_list) in read_table(a.dynamic_vocabularies, 2):
        dtype = number(where, dtype)
        if dtype != len(dynamic) + 1:
            fail(where, "type %d, expected %d (rows stand in type order, from 1)" % (dtype, len(dynamic) + 1))
        ids = id_list(where, group_list)
        if len(set(ids)) != len(ids):
            fail(where, "type %d lists an intent group twice" % dtype)
        for g in ids:
            if g not in group_ids:
                fail(where, "type %d lists intent group %d, which is not in %s" % (dtype, g, a.intent_groups))
        dynamic.append({"where": where, "type": dtype, "groups": ids})

    catalogue = {"enums": enums, "by_type": by_type, "slots": slots, "intents": intents,
                 "groups": groups, "dynamic": dynamic}
    check_catalogue(catalogue, members_by_slots)
    return catalogue


def check_catalogue(c, members_by_slots):
    by_type = c["by_type"]
    genre_slot = next((s for s in c["slots"] if s["name"] == STATION_GENRE_SLOT), None)
    if genre_slot is None or genre_slot["type"] != STATION_GENRE_TYPE:
        fail("catalogue", "slot %s of type %s is missing" % (STATION_GENRE_SLOT, STATION_GENRE_TYPE))
    if MIRRORED_ENUM_TYPE not in by_type:
        fail("catalogue", "enumeration type %s is missing" % MIRRORED_ENUM_TYPE)

    counts = {
        "intents": len(c["intents"]), "slots": len(c["slots"]),
        "enumeration slots": sum(len(v) for v in members_by_slots.values()),
        "enumeration types": len(c["enums"]),
        "enumeration members": sum(len(e["members"]) for e in c["enums"]),
        "intent groups": len(c["groups"]), "dynamic-vocabulary rows": len(c["dynamic"]),
        "station genres": len(by_type[STATION_GENRE_TYPE]["members"]),
        "intents without the offboard status slot":
            sum(1 for i in c["intents"] if OFFBOARD_STATUS_SLOT not in i["slots"]),
    }
    for what, n in COUNTS.items():
        if counts[what] != n:
            fail("catalogue", "%d %s, expected %d" % (counts[what], what, n))

    intents = {i["id"]: i["name"] for i in c["intents"]}
    for ident, name in KNOWN_INTENTS.items():
        if intents.get(ident) != name:
            fail("catalogue", "intent %d must be %s" % (ident, name))
    slots = {s["id"]: s["name"] for s in c["slots"]}
    for ident, name in KNOWN_SLOTS.items():
        if slots.get(ident) != name:
            fail("catalogue", "slot %d must be %s" % (ident, name))
    groups = {g["id"]: (g["value"], g["name"]) for g in c["groups"]}
    for ident, want in KNOWN_GROUPS.items():
        if groups.get(ident) != want:
            fail("catalogue", "intent group %d must be %s with engine value %d" % (ident, want[1], want[0]))


def int_lines(values, per_line):
    return "".join("    " + ", ".join(str(v) for v in values[k:k + per_line]) + ",\n"
                   for k in range(0, len(values), per_line))


def write_tables(c, path):
    out = ["// Generated from the dialog catalogue tables (src/speech/data); do not edit.\n"
           "// One row per intent, slot, enumeration type, intent group and dynamic vocabulary, in\n"
           "// catalogue order.\n"
           "// clang-format off\n"
           "#include \"speech/private/dialogspecdata_p.h\"\n\n"
           "namespace DialogSpec {\nnamespace Data {\n\n"]

    slot_ids, rows = [], []
    for i in c["intents"]:
        rows.append("    {%d, \"%s\", %d, %d},\n" % (i["id"], i["name"], len(slot_ids), len(i["slots"])))
        slot_ids.extend(i["slots"])
    out.append("const int intentSlotIds[] = {\n" + int_lines(slot_ids, 12) + "};\n\n")
    out.append("const IntentRow intentRows[] = {\n" + "".join(rows) + "};\n"
               "const int intentRowCount = int(sizeof(intentRows) / sizeof(intentRows[0]));\n\n")

    out.append("const SlotRow slotRows[] = {\n"
               + "".join("    {%d, \"%s\", \"%s\"},\n" % (s["id"], s["name"], s["type"]) for s in c["slots"])
               + "};\nconst int slotRowCount = int(sizeof(slotRows) / sizeof(slotRows[0]));\n\n")

    members, rows = [], []
    for e in c["enums"]:
        rows.append("    {\"%s\", %d, %d},\n" % (e["type"], len(members), len(e["members"])))
        members.extend(e["members"])
    out.append("const char* const enumMemberNames[] = {\n"
               + "".join("    \"%s\",\n" % m for m in members) + "};\n\n")
    out.append("const EnumTypeRow enumTypeRows[] = {\n" + "".join(rows) + "};\n"
               "const int enumTypeRowCount = int(sizeof(enumTypeRows) / sizeof(enumTypeRows[0]));\n\n")

    out.append("const IntentGroupRow intentGroupRows[] = {\n"
               + "".join("    {%d, %d, \"%s\"},\n" % (g["value"], g["id"], g["name"]) for g in c["groups"])
               + "};\nconst int intentGroupRowCount = int(sizeof(intentGroupRows) / sizeof(intentGroupRows[0]));\n\n")

    group_ids, rows = [], []
    for d in c["dynamic"]:
        rows.append("    {%d, %d, %d},\n" % (d["type"], len(group_ids), len(d["groups"])))
        group_ids.extend(d["groups"])
    out.append("const int dynamicVocabularyGroupIds[] = {\n" + int_lines(group_ids, 12) + "};\n\n")
    out.append("const DynamicVocabularyRow dynamicVocabularyRows[] = {\n" + "".join(rows) + "};\n"
               "const int dynamicVocabularyRowCount = "
               "int(sizeof(dynamicVocabularyRows) / sizeof(dynamicVocabularyRows[0]));\n\n")
    out.append("} // namespace Data\n} // namespace DialogSpec\n")
    write_text(path, "".join(out))


def write_header(c, path):
    out = ["#pragma once\n\n"
           "// Generated from the dialog catalogue tables; do not edit. Compile-time mirrors of catalogue\n"
           "// numbers for code that compiles them in; they carry no run-time data.\n\n"
           "// clang-format off\nnamespace gen {\n\n"
           "// One enumerator per slot; the value is the slot id.\nenum NluSlot {\n"]
    for s in sorted(c["slots"], key=lambda s: s["id"]):
        out.append("    %s = %d,\n" % (s["name"], s["id"]))
    out.append("};\n\n// Members of %s; the value is the member position.\nenum %s {\n"
               % (MIRRORED_ENUM_TYPE, MIRRORED_ENUM_TYPE[len("ENUM_"):]))
    for value, member in enumerate(c["by_type"][MIRRORED_ENUM_TYPE]["members"]):
        out.append("    %s = %d,\n" % (member, value))
    out.append("};\n\n} // namespace gen\n")
    write_text(path, "".join(out))


def write_text(path, text):
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--intents", required=True)
    ap.add_argument("--slots", required=True)
    ap.add_argument("--enumerations", required=True)
    ap.add_argument("--intent-groups", required=True)
    ap.add_argument("--dynamic-vocabularies", required=True)
    ap.add_argument("--out-cpp", required=True)
    ap.add_argument("--out-h", required=True)
    a = ap.parse_args()
    try:
        catalogue = read_catalogue(a)
        write_tables(catalogue, a.out_cpp)
        write_header(catalogue, a.out_h)
    except (TableError, OSError, UnicodeDecodeError) as e:
        print("gendialogspec: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
