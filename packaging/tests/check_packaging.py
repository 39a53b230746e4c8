"""Checks of what is installed besides the programs: the manual pages render without a warning,
each program's page names every option of its usage and no other, and the desktop entry is valid.

    check_packaging.py render PAGE
    check_packaging.py options PAGE GLYPH2PNG OPTIONS_HPP
    check_packaging.py desktop ENTRY
    check_packaging.py versions VERSION SOURCE_DIR
"""
import ast
import os
import re
import subprocess
import sys

# An option as a usage text or a page spells it: -o, --output, or -- alone; not a "-" that
# stands for a standard stream, nor the hyphen inside a word.
OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][A-Za-z0-9-]*|--)(?![\w-])")


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def render(page):
    """groff with every warning on, as man -l formats the page; any diagnostic fails."""
    done = subprocess.run(["groff", "-ww", "-z", "-man", "-Tutf8", page], capture_output=True, text=True,
                          env=dict(os.environ, LC_ALL="C.UTF-8"), stdin=subprocess.DEVNULL, timeout=60)
    if done.returncode != 0 or done.stderr:
        fail(f"{page}: groff status {done.returncode}:\n{done.stderr}")


def usage_of(program, header):
    """The usage text: what the built program prints for --help when it knows the option, else the
    usage_text string of its options header."""
    try:
        done = subprocess.run([program, "--help"], capture_output=True, text=True, stdin=subprocess.DEVNULL,
                              timeout=60)
        if done.returncode == 0 and OPTION.search(done.stdout):
            return done.stdout
    except OSError:
        pass
    with open(header, encoding="utf-8") as f:
        source = f.read()
    found = re.search(r"usage_text\s*=\s*((?:\s*\"(?:[^\"\\]|\\.)*\")+)\s*;", source)
    if not found:
        fail(f"{header}: no usage_text string, and {program} --help gives no usage")
    return "".join(ast.literal_eval(part) for part in re.findall(r"\"(?:[^\"\\]|\\.)*\"", found.group(1)))


def page_text(page):
    """The page's source with roff's font changes and escaped hyphens made plain."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", text)
    text = text.replace("\\-", "-").replace("\\&", "").replace("\\|", "")
    return text


def options(page, program, header):
    named = set(OPTION.findall(usage_of(program, header)))
    if not named:
        fail("the usage text names no option")
    text = page_text(page)
    on_page = set(OPTION.findall(text))
    missing = sorted(named - on_page)
    if missing:
        fail(f"{page} does not name {', '.join(missing)}, which the usage text names")
    # The page's OPTIONS section names no option the program does not have.
    section = re.search(r"^\.SH OPTIONS\n(.*?)(?=^\.SH )", text, re.MULTILINE | re.DOTALL)
    stale = sorted(set(OPTION.findall(section.group(1))) - named) if section else []
    if stale:
        fail(f"{page}'s OPTIONS name {', '.join(stale)}, which the usage text does not")


def versions(version, source):
    """Every manual page's header and the README's package name give the build's one version."""
    wrong = []
    for page in ("frost.6", "glyphshow.1", "glyph2png.1", "glyphcat.1"):
        with open(os.path.join(source, "packaging", "man", page), encoding="utf-8") as f:
            header = next(line for line in f if line.startswith(".TH "))
        stated = re.search(r'"[a-z0-9]+ ([0-9][0-9.]*)"', header)
        if stated is None or stated.group(1) != version:
            wrong.append(f"{page}: {header.strip()}")
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        for named in re.findall(r"frost-glyphshow_([^_\s]+)_amd64\.deb", f.read()):
            if named != version:
                wrong.append(f"README.md: frost-glyphshow_{named}_amd64.deb")
    if wrong:
        fail(f"not version {version}:\n" + "\n".join(wrong))


def desktop(entry):
    """desktop-file-validate, whose errors, warnings and hints all fail."""
    done = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=60)
    if done.returncode != 0 or done.stdout or done.stderr:
        fail(f"{entry}: desktop-file-validate status {done.returncode}:\n{done.stdout}{done.stderr}")


if __name__ == "__main__":
    commands = {"render": (render, 1), "options": (options, 3), "desktop": (desktop, 1), "versions": (versions, 2)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or len(sys.argv) != 2 + commands[sys.argv[1]][1]:
        fail(__doc__.strip())
    function, _ = commands[sys.argv[1]]
    function(*sys.argv[2:])
