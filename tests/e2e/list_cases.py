"""Lists the end-to-end cases of the test scripts for CTest: one line a case,
`script Class.test_method timeout_seconds`, found as unittest itself finds them."""
import importlib
import os
import sys
import unittest

DEFAULT_TIMEOUT_SECONDS = 120


def cases(script):
    """(class name, method name, timeout) of every test case defined in the script itself."""
    module = importlib.import_module(os.path.splitext(os.path.basename(script))[0])
    found = []
    for suite in unittest.TestLoader().loadTestsFromModule(module):
        for case in suite:
            cls = type(case)
            if cls.__module__ != module.__name__:
                continue  # imported from another script, which lists it itself
            method = getattr(cls, case._testMethodName)
            timeout = getattr(method, "timeout_seconds", getattr(cls, "timeout_seconds", DEFAULT_TIMEOUT_SECONDS))
            found.append((cls.__name__, case._testMethodName, int(timeout)))
    return found


def main(scripts):
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, here)
    for script in scripts:
        stem = os.path.splitext(os.path.basename(script))[0]
        listed = cases(script)
        if not listed:
            raise SystemExit(f"{script}: no test cases")
        for class_name, method, timeout in listed:
            print(f"{stem} {class_name}.{method} {timeout}")


if __name__ == "__main__":
    main(sys.argv[1:])
