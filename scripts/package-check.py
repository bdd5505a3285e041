#!/usr/bin/env python3
"""Checks that every package of a set installs what its programs and libraries load.

    python3 scripts/package-check.py <folder of .deb files> <Debian architecture>

For each package: every shared library that one of its ELF files needs (DT_NEEDED) must come from
the package itself, from a package of the set that its dependencies reach (virtual names resolved
to the packages of the set that provide them), or from a package of the system named in its
Depends (or in those of the set's packages it reaches). A library no package holds, or one held by
a package of the set that the dependencies do not reach, fails the check: apt would install the
package and the loader would then answer "not found". Prints one line per fault; exits 1 on any.
"""
import os
import re
import subprocess
import sys
import tempfile


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def depends_names(field):
    """The package names of a Depends field, every alternative of every entry."""
    names = []
    for entry in field.split(","):
        for alternative in entry.split("|"):
            name = re.sub(r"\(.*?\)", "", alternative).strip()
            name = name.split(":")[0]
            if name:
                names.append(name)
    return names


def elf_needed(path):
    try:
        with open(path, "rb") as f:
            if f.read(4) != b"\x7fELF":
                return None
    except OSError:
        return None
    out = subprocess.run(["readelf", "-dW", path], capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def system_owner(soname, arch):
    """The system packages (of the architecture or all) that hold a library of that name."""
    out = subprocess.run(["dpkg-query", "-S", "*/" + soname], capture_output=True, text=True).stdout
    owners = set()
    for line in out.splitlines():
        packages, _, path = line.partition(": ")
        if os.path.basename(path) != soname:
            continue
        for package in packages.split(", "):
            name, _, package_arch = package.partition(":")
            if not package_arch or package_arch == arch:
                owners.add(name)
    return owners


def main():
    folder, arch = sys.argv[1], sys.argv[2]
    debs = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".deb"))
    if not debs:
        sys.exit("package-check: no packages in " + folder)
    packages = {}
    with tempfile.TemporaryDirectory() as work:
        for deb in debs:
            fields = {}
            for line in run("dpkg-deb", "-f", deb, "Package", "Depends", "Provides").splitlines():
                key, _, value = line.partition(": ")
                fields[key] = value
            name = fields["Package"]
            root = os.path.join(work, name)
            run("dpkg-deb", "-x", deb, root)
            files, needed = set(), {}
            for dirpath, _, filenames in os.walk(root):
                for filename in filenames:
                    path = os.path.join(dirpath, filename)
                    files.add(filename)
                    if os.path.islink(path):
                        continue
                    libs = elf_needed(path)
                    if libs:
                        needed[os.path.relpath(path, root)] = libs
            packages[name] = {
                "depends": depends_names(fields.get("Depends", "")),
                "provides": depends_names(fields.get("Provides", "")),
                "files": files,
                "needed": needed,
            }
    providers = {}
    for name, p in packages.items():
        for virtual in [name] + p["provides"]:
            providers.setdefault(virtual, set()).add(name)
    holder = {}
    for name, p in packages.items():
        for f in p["files"]:
            if re.match(r"lib.*\.so(\.\d+)*$", f):
                holder.setdefault(f, set()).add(name)

    faults = []
    owners_cache = {}
    for name, p in sorted(packages.items()):
        # The set's packages its dependencies reach, and the system packages they name.
        reached, system, todo = {name}, set(), list(p["depends"])
        while todo:
            dep = todo.pop()
            if dep in providers:
                for provider in providers[dep]:
                    if provider not in reached:
                        reached.add(provider)
                        todo.extend(packages[provider]["depends"])
            else:
                system.add(dep)
        for path, libs in sorted(p["needed"].items()):
            for lib in libs:
                if lib in holder:
                    if not holder[lib] & reached:
                        faults.append("%s: %s needs %s, which %s holds, but no dependency reaches it"
                                      % (name, path, lib, " or ".join(sorted(holder[lib]))))
                    continue
                if lib not in owners_cache:
                    owners_cache[lib] = system_owner(lib, arch)
                owners = owners_cache[lib]
                if not owners:
                    faults.append("%s: %s needs %s, which no package holds" % (name, path, lib))
                elif not owners & system:
                    faults.append("%s: %s needs %s (in %s), which its dependencies do not name"
                                  % (name, path, lib, " or ".join(sorted(owners))))
    for fault in faults:
        print("package-check: " + fault, file=sys.stderr)
    if faults:
        sys.exit(1)
    print("package-check: every library the %d packages load comes with their dependencies" % len(packages))


if __name__ == "__main__":
    main()
