"""Lists the end-to-end cases of the test scripts for CTest from their source, without running them.

The scripts are parsed, not imported, so any Python 3 lists them, whatever modules the tests
themselves need. The cases are those unittest's loader finds in a script: every
unittest.TestCase subclass defined at its top level, with every test* method it defines or
inherits (from classes of the script, of other scripts here such as harness, or plain mixins).
A case's timeout is its method's timeout_seconds, else its class's (inherited like any
attribute), else DEFAULT_TIMEOUT_SECONDS; a class sets it with `timeout_seconds = N`, a method
with `test_name.timeout_seconds = N` in the class body, N a number or a constant of the script.
Stand-in classes built from the source inherit by Python's own rules, and unittest's loader
names their methods, so the order of bases and methods is the loader's.

  list_cases.py SCRIPT...                  one line a case: `SCRIPT Class.test_method TIMEOUT`
  list_cases.py --modules SCRIPT...        tries the scripts' imports of modules from outside this
                                           folder; on failure one line says which are missing
  list_cases.py --against-loader SCRIPT... imports the scripts and fails unless the listing is
                                           what unittest's loader finds
"""
import ast
import os
import sys
import unittest

DEFAULT_TIMEOUT_SECONDS = 120
HERE = os.path.dirname(os.path.abspath(__file__))


class ListingError(Exception):
    """A script whose cases cannot be read from its source; the message is one line."""


class Opaque:
    """Stands for a base class that is neither unittest's nor one of these scripts'."""


def dotted(node):
    """The source of a base-class expression, as far as a message needs it."""
    if isinstance(node, ast.Name):
        return node.id
    if isinstance(node, ast.Attribute):
        return f"{dotted(node.value)}.{node.attr}"
    return "an expression"


def is_script(module):
    return module.isidentifier() and os.path.isfile(os.path.join(HERE, module + ".py"))


class Script:
    """One script's source: its constants, its names and its stand-in classes."""

    def __init__(self, scripts, stem):
        self.scripts, self.stem = scripts, stem
        self.path = os.path.join(HERE, stem + ".py")
        try:
            with open(self.path, encoding="utf-8") as f:
                self.tree = ast.parse(f.read(), self.path)
        except (OSError, SyntaxError, ValueError) as error:
            raise ListingError(f"{self.path}: cannot be read: {error}") from None
        self.names = {}      # top-level name -> a stand-in class, unittest.TestCase or ("from", script, name)
        self.constants = {}  # top-level name -> its literal value
        for node in self.tree.body:
            self.read(node)

    def where(self, node):
        return f"{self.path}:{node.lineno}"

    def read(self, node):
        if isinstance(node, ast.Import):
            for alias in node.names:
                if is_script(alias.name) or alias.name == "unittest":
                    self.names[alias.asname or alias.name] = ("module", alias.name)
        elif isinstance(node, ast.ImportFrom) and node.level == 0:
            for alias in node.names:
                name = alias.asname or alias.name
                if is_script(node.module or ""):
                    self.names[name] = ("from", node.module, alias.name)
                elif node.module in ("unittest", "unittest.case") and alias.name == "TestCase":
                    self.names[name] = unittest.TestCase
        elif isinstance(node, ast.ClassDef):
            self.names[node.name] = self.define(node)
        elif isinstance(node, (ast.Assign, ast.AnnAssign)) and node.value is not None:
            for target in node.targets if isinstance(node, ast.Assign) else [node.target]:
                if isinstance(target, ast.Name):
                    try:
                        self.constants[target.id] = ast.literal_eval(node.value)
                    except ValueError:
                        self.constants.pop(target.id, None)
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)) and node.name == "load_tests":
            raise ListingError(f"{self.where(node)}: load_tests chooses the cases as the script runs; "
                               f"write them as test methods")

    def imports(self):
        """Every import statement of the script, anywhere in it, of a module from outside this folder."""
        for node in ast.walk(self.tree):
            if isinstance(node, ast.Import) and not all(is_script(a.name) for a in node.names):
                yield node
            elif isinstance(node, ast.ImportFrom) and node.level == 0 and not is_script(node.module or ""):
                yield node

    def imported_scripts(self):
        """The scripts here that this one imports, anywhere in it."""
        for node in ast.walk(self.tree):
            if isinstance(node, ast.Import):
                yield from (a.name for a in node.names if is_script(a.name))
            elif isinstance(node, ast.ImportFrom) and node.level == 0 and is_script(node.module or ""):
                yield node.module

    def resolve(self, node):
        """The class a base-class expression names: a stand-in, unittest.TestCase, object or Opaque."""
        if isinstance(node, ast.Name):
            if node.id == "object":
                return object
            value = self.names.get(node.id)
            if isinstance(value, type):
                return value
            if isinstance(value, tuple) and value[0] == "from":
                return self.scripts.script(value[1]).exported(value[2], node, self)
        elif isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name):
            value = self.names.get(node.value.id)
            if value == ("module", "unittest"):
                return unittest.TestCase if node.attr == "TestCase" else Opaque
            if isinstance(value, tuple) and value[0] == "module":
                return self.scripts.script(value[1]).exported(node.attr, node, self)
        return Opaque

    def exported(self, name, node, importer):
        """The class this script gives another under name."""
        value = self.names.get(name)
        if isinstance(value, type):
            return value
        if isinstance(value, tuple) and value[0] == "from":
            return self.scripts.script(value[1]).exported(value[2], node, importer)
        raise ListingError(f"{importer.where(node)}: {self.stem}.{name} is not a class of {self.path}")

    def seconds(self, node, owner):
        """A timeout: a literal number, or a top-level constant of this script that is one."""
        if isinstance(node, ast.Name) and node.id in self.constants:
            value = self.constants[node.id]
        else:
            try:
                value = ast.literal_eval(node)
            except ValueError:
                value = None
        if not isinstance(value, (int, float)) or isinstance(value, bool) or value <= 0:
            raise ListingError(f"{self.where(node)}: {owner}.timeout_seconds is not a number of seconds "
                               f"written in the script")
        return value

    def define(self, node):
        """A stand-in for the class: the same bases, a function for each function, the same timeouts."""
        bases = tuple(self.resolve(base) for base in node.bases)
        body = {"__module__": self.stem, "__qualname__": node.name}
        functions = {}
        for item in node.body:
            if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)):
                def function(self):
                    pass
                function.__name__ = item.name
                functions[item.name] = function
                # A property is no method: the loader takes only what it can call.
                is_property = any(dotted(d) == "property" for d in item.decorator_list)
                body[item.name] = property(function) if is_property else function
            elif isinstance(item, (ast.Assign, ast.AnnAssign)) and item.value is not None:
                for target in item.targets if isinstance(item, ast.Assign) else [item.target]:
                    if isinstance(target, ast.Name) and target.id == "timeout_seconds":
                        body["timeout_seconds"] = self.seconds(item.value, node.name)
                    elif isinstance(target, ast.Name) and target.id.startswith("test"):
                        if not (isinstance(item.value, ast.Name) and item.value.id in functions):
                            raise ListingError(f"{self.where(item)}: {node.name}.{target.id} is not a method "
                                               f"written in the class")
                        body[target.id] = functions[item.value.id]  # one method under a second name
                    elif (isinstance(target, ast.Attribute) and target.attr == "timeout_seconds"
                          and isinstance(target.value, ast.Name) and target.value.id in functions):
                        functions[target.value.id].timeout_seconds = self.seconds(
                            item.value, f"{node.name}.{target.value.id}")
        try:
            cls = type(node.name, bases, body)
        except TypeError as error:
            raise ListingError(f"{self.where(node)}: class {node.name}: {error}") from None
        # The bases whose methods the source does not show, here or further up.
        cls.unknown_bases = [dotted(b) for b, c in zip(node.bases, bases) if c is Opaque]
        cls.unknown_bases += [name for base in bases for name in getattr(base, "unknown_bases", [])]
        cls.line = node.lineno
        return cls

    def cases(self):
        """(class, method, timeout) of every case unittest's loader would take from the script."""
        loader = unittest.TestLoader()
        found = []
        for name in sorted(self.names):  # the loader walks dir(module)
            cls = self.names[name]
            if not isinstance(cls, type) or cls.__module__ != self.stem or cls.__name__ != name:
                continue  # imported from another script, which lists it itself
            if cls.unknown_bases and (issubclass(cls, unittest.TestCase) or
                                      any(m.startswith(loader.testMethodPrefix) for m in dir(cls))):
                raise ListingError(f"{self.path}:{cls.line}: class {name}: its cases cannot be read, as its base "
                                   f"{cls.unknown_bases[0]} is neither unittest.TestCase nor a class of the "
                                   f"scripts here")
            if not issubclass(cls, unittest.TestCase):
                continue
            for method_name in loader.getTestCaseNames(cls):
                method = getattr(cls, method_name)
                timeout = getattr(method, "timeout_seconds", getattr(cls, "timeout_seconds", DEFAULT_TIMEOUT_SECONDS))
                found.append((self.stem, name, method_name, int(timeout)))
        return found


class Scripts:
    """The scripts of this folder read so far, each once."""

    def __init__(self):
        self.read = {}

    def script(self, stem):
        if stem not in self.read:
            self.read[stem] = None
            self.read[stem] = Script(self, stem)
        if self.read[stem] is None:
            raise ListingError(f"{os.path.join(HERE, stem + '.py')}: the scripts import classes from each other "
                               f"in a circle")
        return self.read[stem]


def stems_of(paths):
    stems = []
    for path in paths:
        stem, extension = os.path.splitext(os.path.basename(path))
        if os.path.dirname(os.path.abspath(path)) != HERE or extension != ".py":
            raise ListingError(f"{path}: not a script beside {__file__}")
        stems.append(stem)
    return stems


def listed_cases(stems):
    """(script, class, method, timeout) of every case of the scripts, from their source."""
    scripts = Scripts()
    cases = []
    for stem in stems:
        found = scripts.script(stem).cases()
        if not found:
            raise ListingError(f"{scripts.script(stem).path}: no test cases")
        cases += found
    return cases


def missing_modules(stems):
    """What the imports of modules from outside this folder fail with, one line, or '': the imports of
    the scripts and of the scripts here that they import."""
    scripts = Scripts()
    failures = []
    stems = list(stems)
    for stem in stems:
        script = scripts.script(stem)
        stems += [used for used in script.imported_scripts() if used not in stems]
        for node in script.imports():
            try:
                exec(compile(ast.Module(body=[node], type_ignores=[]), script.path, "exec"), {})
            except Exception as error:  # an import fails as the module's code pleases
                failure = str(error) if isinstance(error, ImportError) else f"{type(error).__name__}: {error}"
                if failure not in failures:
                    failures.append(failure)
    return ", ".join(failures)


def loaded_cases(stems):
    """The same listing from unittest's loader, with the scripts imported."""
    import importlib
    sys.path.insert(0, HERE)
    found = []
    for stem in stems:
        module = importlib.import_module(stem)
        for suite in unittest.TestLoader().loadTestsFromModule(module):
            for case in suite:
                cls = type(case)
                if cls.__module__ != module.__name__:
                    continue
                method = getattr(cls, case._testMethodName)
                timeout = getattr(method, "timeout_seconds", getattr(cls, "timeout_seconds", DEFAULT_TIMEOUT_SECONDS))
                found.append((stem, cls.__name__, case._testMethodName, int(timeout)))
    return found


def main(arguments):
    mode = arguments[0] if arguments[:1] in (["--modules"], ["--against-loader"]) else None
    try:
        stems = stems_of(arguments[1:] if mode else arguments)
        if mode == "--modules":
            missing = missing_modules(stems)
            if missing:
                raise ListingError(f"{sys.executable} lacks what the end-to-end tests import: {missing}")
            return
        cases = listed_cases(stems)
    except ListingError as error:
        raise SystemExit(str(error)) from None
    if mode == "--against-loader":
        loaded = loaded_cases(stems)
        if loaded != cases:
            raise SystemExit(f"the listing from the source differs from unittest's loader: it lacks "
                             f"{sorted(set(loaded) - set(cases))} and adds {sorted(set(cases) - set(loaded))}"
                             if set(loaded) != set(cases) else
                             "the listing from the source has unittest's cases in another order")
        print(f"{len(cases)} cases, as unittest's loader finds them")
        return
    for stem, class_name, method, timeout in cases:
        print(f"{stem} {class_name}.{method} {timeout}")


if __name__ == "__main__":
    main(sys.argv[1:])
