"""Checks the rules the source tree keeps (docs/layout.md): one short header line a file, the
layers' includes, no test code in the products, no printing or exiting in the library.

    check_layout.py SOURCE_DIR
"""
import os
import re
import sys

LONGEST_HEADER = 100
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".c")
# The folders whose every file states its one job in its first line.
HEADED = ("consoleart", "glyph2png", "glyphcat")
# What a folder of products may include from another: a library never includes a program's
# headers, a program never another program's; consoleart's layers go one way.
PROGRAMS = ("frost", "glyphshow", "glyph2png", "glyphcat")
LIBRARIES = ("consoleart", "builtin_font")
# Inside a library or program of layers: the layer, and the layers below it it may include.
LAYERS = {
    "consoleart/base": (),
    "consoleart/formats": ("consoleart/base",),
    "consoleart/confine": ("consoleart/base", "consoleart/formats"),
    "consoleart": ("consoleart/base", "consoleart/formats", "consoleart/confine"),
    # glyph2png: cells into pixels, then pixels into PNG bytes and files, then the program.
    "glyph2png/draw": (),
    "glyph2png/write": ("glyph2png/draw",),
    "glyph2png": ("glyph2png/draw", "glyph2png/write"),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
# Calls that print or end the process, which a library leaves to its program.
PRINTS_OR_EXITS = re.compile(r"\b(printf|fprintf|puts|fputs|perror|_exit|_Exit|exit|quick_exit|abort)\s*\(|std::c(out|err)\b")
# The processes of the library's own that end themselves: the trial load's forked child and the
# pack reader's, which must leave with _Exit (no atexit handler, no stdio flush of the parent's buffers).
ENDS_ITS_OWN_CHILD = ("consoleart/confine/trial_load.cpp", "consoleart/confine/unpack.cpp")


def sources(root, top):
    for folder, dirs, files in os.walk(os.path.join(root, top)):
        dirs[:] = sorted(d for d in dirs if not d.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root)


def is_test(path):
    return "/tests/" in f"/{path}" or path.startswith(("tests/", "fuzz/", "bench/", "tools/"))


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.DOTALL)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"//[^\n]*", "", text)


def main(root):
    products = [p for top in PROGRAMS + LIBRARIES for p in sources(root, top) if not is_test(p)]
    every = {p for top in os.listdir(root) if os.path.isdir(os.path.join(root, top)) and not top.startswith((".", "build"))
             for p in sources(root, top)}
    by_name = {}
    for path in every:
        by_name.setdefault(os.path.basename(path), []).append(path)
    faults = []

    for path in products:
        text = open(os.path.join(root, path), encoding="utf-8").read()
        first = text.split("\n", 1)[0]
        if path.startswith(HEADED):
            if not first.startswith("// ") or len(first) - 3 > LONGEST_HEADER:
                faults.append(f"{path}: the first line is not one clause of at most {LONGEST_HEADER} characters")
        top = path.split("/", 1)[0]
        for included in INCLUDE.findall(text):
            name = os.path.basename(included)
            found = by_name.get(name, [])
            if found and all(is_test(f) for f in found):
                faults.append(f"{path}: includes the test header {included}")
                continue
            homes = {f.split("/", 1)[0] for f in found if not is_test(f)}
            if not homes or top in homes:
                pass
            elif top in LIBRARIES and homes & set(PROGRAMS):
                faults.append(f"{path}: a library includes the program header {included}")
            # A name a library holds too is the library's: a program reaches the libraries'
            # include folders, never another program's (consoleart's scene display.hpp, frost's).
            elif top in PROGRAMS and homes & set(PROGRAMS) and not homes & set(LIBRARIES):
                faults.append(f"{path}: a program includes another program's header {included}")
            if top in LAYERS:
                layer = max((l for l in LAYERS if path.startswith(l + "/")), key=len)
                allowed = (layer,) + LAYERS[layer]
                for f in found:
                    if f.startswith(top + "/") and not is_test(f):
                        home = max((l for l in LAYERS if f.startswith(l + "/")), key=len)
                        if home not in allowed:
                            faults.append(f"{path}: {layer}/ includes {included} of {home}/, a layer above it")
        if top == "consoleart":
            for call in PRINTS_OR_EXITS.finditer(strip_comments(text)):
                if not (call.group(1) == "_Exit" and path in ENDS_ITS_OWN_CHILD):
                    faults.append(f"{path}: the library prints or ends the process ({call.group(0).strip()})")
                    break

    for fault in faults:
        print(fault)
    if faults:
        sys.exit(f"{len(faults)} faults in the source tree's layout")
    print(f"{len(products)} product files keep the layout's rules")


if __name__ == "__main__":
    main(sys.argv[1])
