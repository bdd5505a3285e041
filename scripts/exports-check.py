#!/usr/bin/env python3
"""Checks that a library exports nothing but what its installed headers declare.

    python3 scripts/exports-check.py [--nm <nm>] <include folder> <library file>...

Every name of every symbol a library exports (its class, its namespace, its function, each part
of a qualified name) must be a name that the installed headers below <include folder> declare:
a function or class the headers do not show is no part of the API, and exporting it would freeze
it in the ABI baseline (scripts/abi.sh) as if it were. Not ours, so left out: the instances of the
standard library's and Qt's templates and inline functions a library happens to export (vague
linkage, as abi/suppressions.ini says) and the linker's own symbols. Prints each export outside the
headers (at most 20 per library) and exits 1 when there is any.
"""
import os
import re
import subprocess
import sys

# Left out: what the standard library, Qt and the linker own.
FOREIGN = re.compile(
    r"^(std::|__gnu_cxx::|__cxxabiv1::|Q[A-Z][A-Za-z0-9]*(<.*>)?::|Qt[A-Za-z]*::|"
    r"(typeinfo|typeinfo name|vtable|VTT|guard variable|construction vtable) for (std::|Q[A-Z]|Qt[A-Za-z]*::)|"
    r"q(Register|Meta|Hash|Get|_|t_)[A-Za-z]*[<(]|operator(==|!=|<<|>>)\(QDebug|qHash\(|qt_metacall|qt_metacast)"
)
# What Q_OBJECT and Q_GADGET declare in a class.
QT_MACRO_NAMES = {"qt_metacall", "qt_metacast", "qt_static_metacall", "staticMetaObject", "metaObject",
                  "tr", "trUtf8", "qt_check_for_QGADGET_macro", "QPrivateSignal"}
LINKER = {"_init", "_fini", "__bss_start", "_edata", "_end", "__end__", "__bss_end__",
          "__bss_start__", "_bss_end__", "__exidx_start", "__exidx_end"}
PREFIXES = ("typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ", "guard variable for ",
            "non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to ",
            "construction vtable for ", "TLS init function for ", "TLS wrapper function for ")


def header_names(include):
    """The names the headers hold, and patterns of those their macros paste together (a##b)."""
    names, patterns = set(), []
    for dirpath, _, filenames in os.walk(include):
        for filename in filenames:
            if filename.endswith(".h"):
                with open(os.path.join(dirpath, filename), errors="replace") as f:
                    text = f.read()
                names.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", text))
                for pasted in re.findall(r"\w*(?:\s*##\s*\w+)+", text):
                    pieces = [p.strip() for p in pasted.split("##")]
                    # Even pieces are written out, odd ones are the macro's arguments.
                    patterns.append(re.compile("".join(
                        re.escape(p) if i % 2 == 0 else r"\w+" for i, p in enumerate(pieces)) + "$"))
    return names, patterns


def strip_brackets(text, open_char, close_char):
    """The text without every bracketed part (nested), the brackets included."""
    out, depth = [], 0
    for c in text:
        if c == open_char:
            depth += 1
        elif c == close_char and depth:
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def name_parts(symbol):
    """The parts of a demangled symbol's qualified name (template and parameter lists left out)."""
    for prefix in PREFIXES:
        if symbol.startswith(prefix):
            symbol = symbol[len(prefix):]
            break
    symbol = re.sub(r"\[abi:[^\]]*\]", "", symbol)
    # A local static of a lambda in an inline function or template (QStringLiteral's): the
    # function's names are what counts.
    symbol = symbol.split("::{lambda")[0]
    symbol = re.sub(r"operator\s*(\(\)|[^A-Za-z_(][^(]*|[A-Za-z_][A-Za-z0-9_:<>* ]*)(?=\()", "operator", symbol)
    symbol = strip_brackets(symbol, "(", ")")
    symbol = strip_brackets(symbol, "<", ">")
    symbol = symbol.strip().split(" ")[-1]
    return [p for p in symbol.split("::") if p]


def main():
    args = sys.argv[1:]
    nm = "nm"
    if args[:1] == ["--nm"]:
        nm, args = args[1], args[2:]
    include, libraries = args[0], args[1:]
    names, patterns = header_names(include)

    def declared(part):
        return part in names or part in QT_MACRO_NAMES or any(p.match(part) for p in patterns)

    if not names:
        sys.exit("exports-check: no headers below " + include)
    bad = 0
    for library in libraries:
        out = subprocess.run([nm, "-DC", "--defined-only", library], check=True,
                             capture_output=True, text=True).stdout
        outside = []
        for line in out.splitlines():
            fields = line.split(" ", 2)
            if len(fields) < 3:
                continue
            symbol = fields[2].split("@")[0]
            if symbol in LINKER or FOREIGN.match(symbol):
                continue
            parts = name_parts(symbol)
            if len(parts) > 1 and (parts[0] in ("std", "__gnu_cxx", "__cxxabiv1")
                                   or re.match(r"(Q[A-Z]|Qt[A-Z]?[a-z]*$)", parts[0])):
                continue
            if not parts or any(p.startswith("(anonymous") or (p != "operator" and not declared(p.lstrip("~")))
                                for p in parts):
                outside.append(symbol)
        if outside:
            bad = 1
            print("exports-check: %s exports %d symbols its installed headers do not declare:"
                  % (os.path.basename(library), len(outside)), file=sys.stderr)
            for symbol in outside[:20]:
                print("  " + symbol, file=sys.stderr)
    sys.exit(bad)


if __name__ == "__main__":
    main()
