#!/usr/bin/python3
"""A program module must not export a symbol that a library it loads also defines or uses: the
library's calls would bind to the module's copy (dlopen puts the module first in the libraries'
lookup scope), and in the sanitizer build that copy checks the library's objects against run-time
type information that the web engine does not have.

usage: module_exports_test.py MODULE...
"""
import subprocess
import sys


def dynamic_symbols(path, defined_only):
    command = ["nm", "-D", "--format=just-symbols"] + (["--defined-only"] if defined_only else [])
    out = subprocess.run(command + [path], check=True, capture_output=True, text=True).stdout
    return {line.split("@")[0] for line in out.split()}


def loaded_libraries(path):
    out = subprocess.run(["ldd", path], check=True, capture_output=True, text=True).stdout
    return [line.split("=>")[1].split()[0] for line in out.splitlines()
            if "=>" in line and "/" in line.split("=>")[1]]


def main(modules):
    failed = False
    for module in modules:
        exported = dynamic_symbols(module, defined_only=True)
        libraries = loaded_libraries(module)
        if not libraries:
            print("FAILED: %s loads no library, so this check sees nothing" % module)
            failed = True
        for library in libraries:
            shared = sorted(exported & dynamic_symbols(library, defined_only=False))
            if shared:
                failed = True
                print("FAILED: %s exports %d symbols that %s also has, e.g. %s"
                      % (module, len(shared), library, ", ".join(shared[:3])))
    if not failed:
        print("passed: %d modules" % len(modules))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
