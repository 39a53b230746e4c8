"""Checks the rules every CTest test of a build keeps: it has a time limit, and its name starts
with its component, so that `ctest -R '^frost\\.'` selects a component's tests.

    check_test_rules.py timeouts CTEST BUILD_DIR
    check_test_rules.py names CTEST BUILD_DIR COMPONENT...
"""
import json
import subprocess
import sys


def tests_of(ctest, build):
    """Every test of the build as CTest lists it: name -> {property: value}."""
    done = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=120)
    if done.returncode != 0:
        sys.exit(f"{ctest} --show-only=json-v1 in {build}: status {done.returncode}: {done.stderr.strip()}")
    return {test["name"]: {p["name"]: p["value"] for p in test.get("properties", [])}
            for test in json.loads(done.stdout)["tests"]}


def some(names):
    """Up to ten of the names, and how many more there are."""
    shown = ", ".join(names[:10])
    return shown + (f" and {len(names) - 10} more" if len(names) > 10 else "")


def timeouts(ctest, build):
    tests = tests_of(ctest, build)
    untimed = sorted(name for name, properties in tests.items() if not float(properties.get("TIMEOUT", 0)) > 0)
    if untimed:
        sys.exit(f"{len(untimed)} of {len(tests)} tests have no TIMEOUT: {some(untimed)}")
    print(f"all {len(tests)} tests have a TIMEOUT")


def names(ctest, build, *components):
    tests = tests_of(ctest, build)
    prefixes = tuple(component + "." for component in components)
    stray = sorted(name for name in tests if not name.startswith(prefixes))
    if stray:
        sys.exit(f"{len(stray)} of {len(tests)} test names start with no component of {', '.join(components)}: "
                 f"{some(stray)}")
    print(f"all {len(tests)} test names start with their component")


def main():
    commands = {"timeouts": (timeouts, 2), "names": (names, None)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        sys.exit(__doc__.strip())
    function, count = commands[sys.argv[1]]
    arguments = sys.argv[2:]
    if (count is not None and len(arguments) != count) or (count is None and len(arguments) < 3):
        sys.exit(__doc__.strip())
    function(*arguments)


if __name__ == "__main__":
    main()
