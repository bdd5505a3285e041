#!/usr/bin/env python3
"""Generates the compiled-in coding defaults from the coding table.

Reads the coding table (one row per item) and the layout-generation map, checks every rule the
readers rely on (order, counts, block lengths, fields inside their blocks, adjust items tiling the
payload, the ids other code names, the variable-length keys) and writes:
  - a C source with the catalogue, its ids alone with their perfect-hash index, its default
    bytes, the per-item getters and the id sets of the layout-generation map,
  - the header declaring the getters.
Any broken rule stops the build with a message naming the row.
"""
import argparse
import re
import sys

BLOCKS = {  # number: (name, payload length, fields, of them multi-byte)
    1: ("AUDIO_TUNER_TRAFFIC", 150, 81, 2), 2: ("CAF_ID", 8, 1, 1), 3: ("DISPLAY_PIP_CONFIG", 150, 89, 18),
    4: ("VELMORA", 76, 67, 0), 5: ("EXBOX", 150, 112, 4), 6: ("FES", 80, 45, 0), 7: ("HMI", 150, 356, 3),
    8: ("LANGUAGE", 50, 30, 0), 9: ("NAVIGATION", 100, 136, 0), 10: ("TOVRA", 50, 39, 0),
    11: ("SIGNATURE", 132, 1, 1), 12: ("SYSTEM_EINSTELLUNGEN", 50, 64, 3),
    13: ("TELEFON_TELEMATIK_ONLINE", 149, 149, 0), 14: ("TL_ID", 5, 1, 1), 15: ("TOUCH_COMMAND", 30, 35, 0),
    16: ("HUD", 80, 35, 0), 17: ("KOMBI", 79, 40, 0), 62: ("TEST_CB_0", 1, 3, 0), 63: ("TEST_CB_1", 4, 2, 1),
}
ZERO_BLOCKS = (6, 11, 14)
ADJ_WHOLE = 0x800007F4
ADJ_PAYLOAD = 0x800C07E8
ADJ_HEADER = 12
ADJ_LENGTH = 2036
KEY_GROUPS = [(0xE0000001, 0xE0000005), (0xEFFFFF00, 0xEFFFFF03), (0xF0001000, 0xF0001002),
              (0xF0002000, 0xF000201D), (0xF000303F, 0xF0003043), (0xF0004001, 0xF0004005),
              (0xF0004101, 0xF000410B), (0xF0004200, 0xF0004202), (0xF0005001, 0xF0005001),
              (0xFFFFFF00, 0xFFFFFF0B)]
VARIABLE_KEYS = {0xF0001000: (1, 14), 0xF0001001: (1, 8), 0xF0001002: (1, 17), 0xF000303F: (17, 34),
                 0xF0003040: (48, 96), 0xF0003041: (1, 48), 0xF0004001: (1, 51), 0xF0004002: (1, 51),
                 0xF0004003: (1, 51), 0xF0004004: (1, 51), 0xF0004005: (17, 36), 0xF0005001: (1, 256),
                 0xFFFFFF0A: (2, 3), 0xFFFFFF0B: (1, 3)}
# Keys whose defaults a build may supply from outside the repository (key material, a telephone number).
CONFIDENTIAL_KEYS = (0xF000303F, 0xF0003040, 0xF0004005)
KEY_TYPES = {  # type: (fixed length or None, getter family, count)
    "BOOL": (1, "u32", 10), "INT8": (1, "i32", 1), "UINT8": (1, "u32", 13), "INT16": (2, "i32", 2),
    "UINT16": (2, "u32", 2), "INT32": (4, "i32", 1), "UINT32": (4, "u32", 2), "INT64": (8, "i64", 1),
    "UINT64": (8, "u64", 31), "CHBBUFFER": (None, "buf", 14), "CHBSTRING": (None, "buf", 1),
    "CHBBYTESTREAM": (None, "buf", 1),
}
# Ids other code relies on, with their default value (bit fields: the extracted value).
KNOWN_VALUES = {
    0x5F000008: 0, 0x5F000030: 3, 0x5F0007C0: 0, 0x5F8007F8: 0,
    0x438429E0: 0, 0x44804878: 0, 0x4080A8C0: 0, 0x43830880: 0, 0x43803008: 0, 0x4081B980: 0,
    0x40800078: 0, 0x448137F0: 2,
}
KNOWN_BYTES = {62: bytes([0x06]), 63: bytes([0x00, 0x11, 0x11, 0x11]), 0x7F800803: bytes([0x11] * 3),
               0x448137F0: bytes([0x04]), 0xF0001002: bytes([0x00])}
COUNTS = {"CB": 19, "CBF": 1286, "ADJ": 168, "KEY": 79}
ABSENT_SIZES = {"A34": 14, "A43": 20, "A46": 42, "A64": 237}
PAIR_SIZES = {(3, 4): 14, (4, 3): 20, (4, 6): 42, (3, 6): 55, (6, 4): 350, (6, 3): 369}
PAIR_BLOCK_COUNTS = {  # block: counts for (3,4), (3,6), (4,3), (4,6), (6,3), (6,4)
    1: (0, 0, 3, 0, 16, 13), 3: (0, 2, 2, 2, 10, 8), 4: (0, 0, 0, 0, 17, 17), 5: (0, 8, 1, 8, 19, 18),
    6: (0, 1, 1, 1, 9, 8), 7: (2, 19, 10, 17, 139, 129), 8: (0, 0, 0, 0, 3, 3), 9: (5, 14, 1, 9, 9, 8),
    10: (0, 2, 0, 2, 9, 9), 12: (5, 8, 1, 3, 16, 15), 13: (2, 1, 1, 0, 9, 9), 15: (0, 0, 0, 0, 36, 36),
    16: (0, 0, 0, 0, 36, 36), 17: (0, 0, 0, 0, 41, 41),
}
PAIR_ORDER = [(3, 4), (3, 6), (4, 3), (4, 6), (6, 3), (6, 4)]
MOVED_ACROSS = 0x46805C00  # absent from 3 to 4 only; present again in 6 for callers of 3
NAME_RE = re.compile(r"^[A-Z0-9_]+$")
# Perfect hash of the ids; the same constants stand in coding/private/quispdefaults_p.h (the
# generated source asserts that they agree).
HASH_BUCKET_BITS = 9
HASH_SLOT_BITS = 12
HASH_BUCKET_MULTIPLIER = 0x9E3779B1
HASH_SLOT_MULTIPLIER = 0x85EBCA6B


class TableError(Exception):
    pass


def fail(where, text):
    raise TableError("%s: %s" % (where, text))


def kind(i):
    return i >> 30


def is_multi(i):
    return kind(i) == 1 and (i >> 29) & 1


def cbf_block(i):
    return (i >> 23) & 0x3F


def cbf_offset(i):
    return (i >> 11) & 0xFFF


def cbf_mask(i):
    return (i >> 3) & 0xFF


def field_value(byte, mask):
    shift = (mask & -mask).bit_length() - 1
    return (byte & mask) >> shift


def read_rows(path):
    rows = []
    with open(path, encoding="ascii") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            where = "%s:%d" % (path, n)
            cols = line.split("\t")
            if len(cols) != 6:
                fail(where, "expected 6 tab-separated columns, found %d" % len(cols))
            k, ids, name, ktype, maxlen, data = cols
            try:
                ident = int(ids, 16)
                maxlen = int(maxlen)
                data = bytes.fromhex(data)
            except ValueError as e:
                fail(where, str(e))
            if not 0 <= ident <= 0xFFFFFFFF:
                fail(where, "id out of range")
            rows.append({"where": where, "kind": k, "id": ident, "name": name, "type": ktype,
                         "max": maxlen, "data": data})
    return rows


def apply_confidential(rows, path):
    by_id = {r["id"]: r for r in rows}
    with open(path, encoding="ascii") as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            where = "%s:%d" % (path, n)
            parts = line.split()
            if len(parts) != 2:
                fail(where, "expected '<id> <hex bytes>'")
            ident = int(parts[0], 16)
            if ident not in CONFIDENTIAL_KEYS:
                fail(where, "0x%08X is not a key whose default the build may supply" % ident)
            data = bytes.fromhex(parts[1])
            row = by_id[ident]
            if len(data) != len(row["data"]):
                fail(where, "0x%08X needs exactly %d bytes, found %d" % (ident, len(row["data"]), len(data)))
            row["data"] = data


def check(rows):
    prev = None
    for r in rows:
        if prev is not None and r["id"] <= prev["id"]:
            fail(r["where"], "ids must be strictly ascending (0x%08X after 0x%08X)" % (r["id"], prev["id"]))
        prev = r
        expected_kind = ["CB", "CBF", "ADJ", "KEY"][kind(r["id"])]
        if r["kind"] != expected_kind:
            fail(r["where"], "kind %s does not match the id's kind %s" % (r["kind"], expected_kind))
        if not NAME_RE.match(r["name"]):
            fail(r["where"], "name must be upper-case letters, digits and '_'")
        if not r["data"]:
            fail(r["where"], "an item needs at least one default byte")
        if r["kind"] != "KEY" and r["type"] != "-":
            fail(r["where"], "only keys have a type")
        if len(r["data"]) > 0xFFFF or r["max"] > 0xFFFF:
            fail(r["where"], "lengths must fit 16 bits")

    by_kind = {k: [r for r in rows if r["kind"] == k] for k in COUNTS}
    for k, n in COUNTS.items():
        if len(by_kind[k]) != n:
            fail("table", "%d %s rows, expected %d" % (len(by_kind[k]), k, n))

    blocks = {}
    for r in by_kind["CB"]:
        b = r["id"]
        if b not in BLOCKS:
            fail(r["where"], "unknown block %d" % b)
        name, length, _, _ = BLOCKS[b]
        if r["name"] != name:
            fail(r["where"], "block %d is named %s" % (b, name))
        if len(r["data"]) != length or r["max"] != length:
            fail(r["where"], "block %d has %d payload bytes" % (b, length))
        if b in ZERO_BLOCKS and any(r["data"]):
            fail(r["where"], "block %d defaults to zero bytes" % b)
        blocks[b] = r

    per_block = {b: [0, 0] for b in BLOCKS}
    for r in by_kind["CBF"]:
        i = r["id"]
        b, off = cbf_block(i), cbf_offset(i)
        if b not in blocks:
            fail(r["where"], "field of block %d, which has no block row" % b)
        payload = blocks[b]["data"]
        if is_multi(i):
            n = i & 0x7FF
            if n == 0 or off + n > len(payload):
                fail(r["where"], "multi-byte field outside its block")
            if r["max"] != n or r["data"] != payload[off:off + n]:
                fail(r["where"], "multi-byte field must hold its block's bytes %d..%d" % (off, off + n - 1))
            per_block[b][1] += 1
        else:
            mask = cbf_mask(i)
            if i & 7:
                fail(r["where"], "bit-field id with low bits set")
            if mask == 0 or ((mask >> ((mask & -mask).bit_length() - 1)) + 1) & \
                    (mask >> ((mask & -mask).bit_length() - 1)):
                fail(r["where"], "bit-field mask must be a contiguous run of ones")
            if off >= len(payload):
                fail(r["where"], "bit field outside its block")
            if r["max"] != 1 or r["data"] != payload[off:off + 1]:
                fail(r["where"], "bit field must hold its block's byte %d" % off)
        per_block[b][0] += 1
    for b, (name, _, fields, multi) in BLOCKS.items():
        if per_block[b] != [fields, multi]:
            fail("table", "block %d has %d fields (%d multi-byte), expected %d (%d)"
                 % (b, per_block[b][0], per_block[b][1], fields, multi))

    whole = next((r for r in by_kind["ADJ"] if r["id"] == ADJ_WHOLE), None)
    if whole is None or len(whole["data"]) != ADJ_LENGTH:
        fail("table", "the whole adjust block 0x%08X (%d bytes) is missing" % (ADJ_WHOLE, ADJ_LENGTH))
    header = whole["data"][:ADJ_HEADER]
    if header[8] != 2 or any(header[j] != 0xFF for j in range(ADJ_HEADER) if j != 8):
        fail(whole["where"], "adjust header must be 0xFF bytes with version 2 at byte 8")
    spans = {}
    for r in by_kind["ADJ"]:
        off, n = (r["id"] >> 16) & 0x3FFF, r["id"] & 0xFFFF
        if n == 0 or off + n > ADJ_LENGTH:
            fail(r["where"], "adjust item outside the adjust block")
        if r["max"] != n or r["data"] != whole["data"][off:off + n]:
            fail(r["where"], "adjust item must hold the adjust block's bytes at its place")
        spans[r["id"]] = (off, off + n)
    others = [i for i in spans if i != ADJ_WHOLE]
    singles = sorted((i for i in others
                      if not any(j != i and spans[i][0] <= spans[j][0] and spans[j][1] <= spans[i][1]
                                 for j in others)), key=lambda i: spans[i][0])
    groups = [i for i in others if i not in singles]
    if len(singles) != 137 or len(groups) != 30:
        fail("table", "%d single and %d grouping adjust items, expected 137 and 30" % (len(singles), len(groups)))
    pos = ADJ_HEADER
    for i in singles:
        if spans[i][0] != pos:
            fail("table", "adjust item 0x%08X leaves a gap or overlaps at byte %d" % (i, pos))
        pos = spans[i][1]
    if pos != ADJ_LENGTH:
        fail("table", "single adjust items end at %d, not %d" % (pos, ADJ_LENGTH))
    starts = {spans[i][0]: k for k, i in enumerate(singles)}
    ends = {spans[i][1]: k for k, i in enumerate(singles)}
    for i in groups:
        a, e = spans[i]
        if a not in starts or e not in ends or ends[e] - starts[a] < 1:
            fail("table", "grouping adjust item 0x%08X does not cover a run of adjacent items" % i)
    if ADJ_PAYLOAD not in groups:
        fail("table", "grouping item 0x%08X over the whole payload is missing" % ADJ_PAYLOAD)

    keys = {r["id"]: r for r in by_kind["KEY"]}
    expected_keys = {i for a, e in KEY_GROUPS for i in range(a, e + 1)}
    if set(keys) != expected_keys:
        fail("table", "keys differ from the key groups: extra %s, missing %s"
             % (sorted(hex(i) for i in set(keys) - expected_keys),
                sorted(hex(i) for i in expected_keys - set(keys))))
    type_counts = {t: 0 for t in KEY_TYPES}
    for i, r in keys.items():
        t = r["type"]
        if t not in KEY_TYPES:
            fail(r["where"], "unknown key type %s" % t)
        type_counts[t] += 1
        fixed, family, _ = KEY_TYPES[t]
        n = len(r["data"])
        if i in VARIABLE_KEYS:
            if (n, r["max"]) != VARIABLE_KEYS[i] or family != "buf":
                fail(r["where"], "variable-length key needs a buffer type and lengths %s" % (VARIABLE_KEYS[i],))
        elif n != r["max"]:
            fail(r["where"], "fixed-length key must have its maximum length as default length")
        if fixed is not None and n != fixed:
            fail(r["where"], "%s key needs %d bytes" % (t, fixed))
    for t, (_, _, n) in KEY_TYPES.items():
        if type_counts[t] != n:
            fail("table", "%d keys of type %s, expected %d" % (type_counts[t], t, n))

    by_id = {r["id"]: r for r in rows}
    for i, v in KNOWN_VALUES.items():
        r = by_id.get(i)
        if r is None:
            fail("table", "item 0x%08X is missing" % i)
        got = field_value(r["data"][0], cbf_mask(i)) if not is_multi(i) else None
        if got != v:
            fail(r["where"], "default value must be %d" % v)
    for i, d in KNOWN_BYTES.items():
        if i not in by_id or by_id[i]["data"] != d:
            fail("table", "item 0x%08X must default to %s" % (i, d.hex()))
    if by_id[0xF0001002]["max"] != 17:
        fail("table", "the identification number holds up to 17 bytes")
    return by_kind, singles


def getter_name(r, singles):
    i, k = r["id"], r["kind"]
    if k == "CB":
        return "jexQuispDefaults_getCb%s_CB" % r["name"]
    if k == "CBF":
        return "jexQuispDefaults_getCbf%s_CB_F%s" % (BLOCKS[cbf_block(i)][0], r["name"])
    if k == "ADJ":
        return "jexQuispDefaults_getAdjE2P_%s_ADJ" % r["name"] if i in singles else None
    return "jexQuispDefaults_getKey%s_%s_KEY" % (r["name"], r["type"])


def read_layout(path, rows):
    renames, sets = [], {n: [] for n in ABSENT_SIZES}
    with open(path, encoding="ascii") as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            where = "%s:%d" % (path, n)
            p = line.split("\t")
            if p[0] == "rename" and len(p) == 5:
                renames.append((int(p[1]), int(p[2]), int(p[3], 16), int(p[4], 16)))
            elif p[0] == "absent" and len(p) == 3 and p[1] in sets:
                sets[p[1]].append(int(p[2], 16))
            else:
                fail(where, "expected 'rename <caller> <page> <id> <id>' or 'absent <set> <id>'")
    for name, ids in sets.items():
        if len(set(ids)) != len(ids) or len(ids) != ABSENT_SIZES[name]:
            fail(path, "set %s must hold %d distinct ids" % (name, ABSENT_SIZES[name]))
    if len(renames) != 8:
        fail(path, "8 renames expected")
    catalogue = {r["id"] for r in rows}
    later = [i for i in sets["A64"]] + [f for c, p, f, t in renames if c == 6]
    for i in later:
        if i not in catalogue:
            fail(path, "0x%08X belongs to the current layout but is not in the coding table" % i)
    a34, a43, a46, a64 = (set(sets[n]) for n in ("A34", "A43", "A46", "A64"))
    late_blocks = {15, 16, 17}
    late = late_blocks | {r["id"] for r in rows if r["kind"] == "CBF" and cbf_block(r["id"]) in late_blocks}
    pairs = {(3, 4): a34, (4, 3): a43, (4, 6): a46, (3, 6): a46 | (a34 - {MOVED_ACROSS}),
             (6, 4): late | a64}
    pairs[(6, 3)] = (pairs[(6, 4)] - {MOVED_ACROSS}) | a43
    for pair, ids in pairs.items():
        if len(ids) != PAIR_SIZES[pair]:
            fail(path, "pair %s has %d absent ids, expected %d" % (pair, len(ids), PAIR_SIZES[pair]))
    for b, counts in PAIR_BLOCK_COUNTS.items():
        for pair, want in zip(PAIR_ORDER, counts):
            got = sum(1 for i in pairs[pair] if (i if kind(i) == 0 else cbf_block(i)) == b)
            if got != want:
                fail(path, "pair %s has %d absent ids in block %d, expected %d" % (pair, got, b, want))
    return renames, pairs


def hash_index(ids):
    """Displacement per bucket and catalogue index per slot, such that every id lands in a slot of
    its own. Buckets are placed largest first, each at the first displacement where its ids take
    distinct free slots."""
    buckets_n, slots_n = 1 << HASH_BUCKET_BITS, 1 << HASH_SLOT_BITS

    def bucket(i):
        return ((i * HASH_BUCKET_MULTIPLIER) & 0xFFFFFFFF) >> (32 - HASH_BUCKET_BITS)

    def base(i):
        return ((i * HASH_SLOT_MULTIPLIER) & 0xFFFFFFFF) >> (32 - HASH_SLOT_BITS)

    members = [[] for _ in range(buckets_n)]
    for k, i in enumerate(ids):
        members[bucket(i)].append(k)
    displacements = [0] * buckets_n
    slots = [None] * slots_n
    for b in sorted(range(buckets_n), key=lambda b: (-len(members[b]), b)):
        if not members[b]:
            continue
        for d in range(slots_n):
            wanted = [(base(ids[k]) + d) & (slots_n - 1) for k in members[b]]
            if len(set(wanted)) == len(wanted) and all(slots[w] is None for w in wanted):
                for w, k in zip(wanted, members[b]):
                    slots[w] = k
                displacements[b] = d
                break
        else:
            fail("table", "the ids do not fit the perfect hash; raise HASH_SLOT_BITS")
    # An empty slot holds 0: an id landing there cannot be ids[0], whose slot is elsewhere.
    slots = [0 if k is None else k for k in slots]
    for k, i in enumerate(ids):
        if slots[(base(i) + displacements[bucket(i)]) & (slots_n - 1)] != k:
            fail("table", "perfect hash misses 0x%08X" % i)
    return displacements, slots


def c_array(ctype, name, size_expr, values, fmt, per_line):
    lines = ["const %s %s[%s] = {" % (ctype, name, size_expr)]
    for k in range(0, len(values), per_line):
        lines.append("    " + ", ".join(fmt % v for v in values[k:k + per_line]) + ",")
    lines.append("};\n")
    return "\n".join(lines) + "\n"


def c_bytes(data):
    return ", ".join("0x%02X" % b for b in data)


def write_outputs(rows, singles, renames, pairs, out_c, out_h):
    singles = set(singles)
    names = {}
    for r in rows:
        g = getter_name(r, singles)
        if g is None:
            continue
        if g in names:
            fail(r["where"], "getter %s is generated twice (also %s)" % (g, names[g]))
        names[g] = r["where"]
        r["getter"] = g
    if len(names) != 1521:
        fail("table", "%d getters, expected 1521" % len(names))

    decl, body = [], []
    for r in rows:
        g = r.get("getter")
        if g is None:
            continue
        data = r["data"]
        sym = "kQuispDefault%08X" % r["id"]
        if r["kind"] == "KEY":
            family = KEY_TYPES[r["type"]][1]
        elif r["kind"] == "CBF" and not is_multi(r["id"]):
            family = "u32"
        else:
            family = "buf"
        if family == "buf":
            sig = "const void** %s(const void** data, uint32_t* length)" % g
            impl = ("{\n    if (data && length) {\n        *data = %s;\n        *length = %du;\n    }\n"
                    "    return data;\n}" % (sym, len(data)))
        else:
            value = int.from_bytes(data, "little")
            if r["kind"] == "CBF":
                value = field_value(data[0], cbf_mask(r["id"]))
            bits = 64 if family in ("i64", "u64") else 32
            signed = family.startswith("i")
            if signed and value >= 1 << (8 * len(data) - 1):
                value -= 1 << (8 * len(data))
            ctype = "%sint%d_t" % ("" if signed else "u", bits)
            if signed:
                lit = "(%s)%dLL" % (ctype, value) if bits == 64 else "(%s)%d" % (ctype, value)
                if value == -(1 << 63):
                    lit = "INT64_MIN"
            else:
                lit = "UINT64_C(0x%016X)" % value if bits == 64 else "0x%08Xu" % value
            sig = "%s %s(void)" % (ctype, g)
            impl = "{\n    return %s;\n}" % lit
        if r["kind"] == "CBF":
            what = "field %s of coding block %s" % (r["name"], BLOCKS[cbf_block(r["id"])][0])
        elif r["kind"] == "KEY":
            what = "key %s (%s)" % (r["name"], r["type"])
        else:
            what = "%s %s" % ("coding block" if r["kind"] == "CB" else "adjust item", r["name"])
        if family == "buf":
            doc = ("/// Default of %s, id 0x%08X, %d byte%s: sets *data and *length when both are"
                   " non-null; returns data." % (what, r["id"], len(data), "" if len(data) == 1 else "s"))
        else:
            doc = "/// Default value of %s, id 0x%08X." % (what, r["id"])
        decl.append("%s\nKOVCODING_EXPORT %s;" % (doc, sig))
        body.append("KOVCODING_EXPORT %s\n%s\n" % (sig, impl))

    with open(out_h, "w") as h:
        h.write("/* Generated from the coding table; do not edit. */\n#pragma once\n\n"
                "#include \"coding/kovcoding_export.h\"\n\n#include <stdint.h>\n\n"
                "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n"
                "/** \\file\n"
                " * \\brief Generated getters of the compiled-in coding defaults.\n"
                " * \\ingroup kov_coding\n"
                " *\n"
                " * One getter per coding item with its compiled-in default. Value getters return the\n"
                " * default value; buffer getters set *data and *length when both are non-null and\n"
                " * return data. The bytes lie in the library's constant data (never freed, never\n"
                " * copied). Any thread; no lock, no log.\n"
                " */\n\n")
        h.write("\n".join(decl))
        h.write("\n\n#ifdef __cplusplus\n}\n#endif\n")

    with open(out_c, "w") as c:
        c.write("/* Generated from the coding table; do not edit. */\n"
                "#include \"coding/quispdefaults.h\"\n#include \"coding/quispdefaultsgetters.h\"\n"
                "#include \"coding/private/quispdefaults_p.h\"\n#include \"coding/private/quisplayoutmap_p.h\"\n\n"
                "#include <stdint.h>\n\n")
        for r in rows:
            c.write("static const uint8_t kQuispDefault%08X[%d] = { %s };\n"
                    % (r["id"], len(r["data"]), c_bytes(r["data"])))
        c.write("\nconst QuispDefaultsRecord jexQuispDefaultsCatalogue[%d] = {\n" % len(rows))
        for r in rows:
            c.write("    { 0x%08Xu, %du, %du, kQuispDefault%08X },\n"
                    % (r["id"], len(r["data"]), r["max"], r["id"]))
        c.write("};\n\n")
        ids = [r["id"] for r in rows]
        displacements, slots = hash_index(ids)
        c.write("_Static_assert(QUISP_DEFAULTS_HASH_BUCKET_BITS == %d && QUISP_DEFAULTS_HASH_SLOT_BITS == %d\n"
                "               && QUISP_DEFAULTS_HASH_BUCKET_MULTIPLIER == 0x%08Xu\n"
                "               && QUISP_DEFAULTS_HASH_SLOT_MULTIPLIER == 0x%08Xu,\n"
                "               \"the hash constants of private/quispdefaults_p.h differ from the generator's\");\n\n"
                % (HASH_BUCKET_BITS, HASH_SLOT_BITS, HASH_BUCKET_MULTIPLIER, HASH_SLOT_MULTIPLIER))
        c.write(c_array("uint32_t", "quispDefaultsIds", "QUISP_DEFAULTS_RECORD_COUNT", ids, "0x%08Xu", 6))
        c.write(c_array("uint16_t", "quispDefaultsHashDisplacements", "1u << QUISP_DEFAULTS_HASH_BUCKET_BITS",
                        displacements, "%du", 12))
        c.write(c_array("uint16_t", "quispDefaultsHashSlots", "1u << QUISP_DEFAULTS_HASH_SLOT_BITS",
                        slots, "%du", 12))
        c.write("".join(b + "\n" for b in body))
        c.write("const QuispLayoutRename quispLayoutRenames[QUISP_LAYOUT_RENAME_COUNT] = {\n")
        for cm, pm, f, t in renames:
            c.write("    { %d, %d, 0x%08Xu, 0x%08Xu },\n" % (cm, pm, f, t))
        c.write("};\n\n")
        for (cm, pm) in PAIR_ORDER:
            ids = sorted(pairs[(cm, pm)])
            c.write("static const uint32_t kQuispAbsent%d%d[%d] = {\n" % (cm, pm, len(ids)))
            for k in range(0, len(ids), 6):
                c.write("    " + ", ".join("0x%08Xu" % i for i in ids[k:k + 6]) + ",\n")
            c.write("};\n")
        c.write("\nconst QuispLayoutAbsentSet quispLayoutAbsentSets[QUISP_LAYOUT_PAIR_COUNT] = {\n")
        for (cm, pm) in PAIR_ORDER:
            c.write("    { %d, %d, kQuispAbsent%d%d, %du },\n" % (cm, pm, cm, pm, len(pairs[(cm, pm)])))
        c.write("};\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--table", required=True)
    ap.add_argument("--layout", required=True)
    ap.add_argument("--confidential", default="")
    ap.add_argument("--out-c", required=True)
    ap.add_argument("--out-h", required=True)
    a = ap.parse_args()
    try:
        rows = read_rows(a.table)
        if a.confidential:
            apply_confidential(rows, a.confidential)
        _, singles = check(rows)
        renames, pairs = read_layout(a.layout, rows)
        write_outputs(rows, singles, renames, pairs, a.out_c, a.out_h)
    except (TableError, OSError) as e:
        print("gencoding: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
