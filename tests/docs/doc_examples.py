#!/usr/bin/python3
"""Every JavaScript or TypeScript example in the guides compiles against the page API's
declarations: each fenced block (js, javascript, ts, typescript) of the given Markdown files
becomes the body of an async function of its own, and tsc --strict --noEmit checks them all with
types/varnex.d.ts, as a page's own TypeScript build would.

usage: doc_examples.py --tsc TSC --declarations types/varnex.d.ts FILE.md...
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(js|javascript|ts|typescript)\s*\n(.*?)^```\s*$", re.M | re.S)


def examples(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for match in FENCE.finditer(text):
        line = text.count("\n", 0, match.start()) + 2
        yield line, match.group(2)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tsc", required=True)
    parser.add_argument("--declarations", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="doc-examples-") as work:
        sources, origin = [], {}
        for path in args.files:
            for line, body in examples(path):
                name = os.path.join(work, "example_%d.ts" % len(sources))
                # A module of its own, so names of one example do not meet another's.
                with open(name, "w", encoding="utf-8") as f:
                    f.write("export {};\nasync function example(): Promise<void> {\n%s}\n"
                            "void example;\n" % body)
                origin[os.path.basename(name)] = (path, line)
                sources.append(name)
        if not sources:
            print("no examples found in %s" % ", ".join(args.files))
            return 1
        run = subprocess.run([args.tsc, "--strict", "--noEmit", "--pretty", "false",
                              "--target", "es2020", "--lib", "es2020,dom", "--module", "es2020",
                              args.declarations] + sources,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        # Name the guide and its line, not the scratch file.
        for message in run.stdout.splitlines():
            found = re.match(r"^(.*?example_\d+\.ts)\((\d+),(\d+)\): (.*)$", message)
            if found and os.path.basename(found.group(1)) in origin:
                path, first = origin[os.path.basename(found.group(1))]
                print("%s:%d: %s" % (path, first + int(found.group(2)) - 3, found.group(4)))
            else:
                print(message)
        print("%d examples from %d files: %s" % (len(sources), len(args.files),
                                                 "compile" if run.returncode == 0 else "do not compile"))
        return 0 if run.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
