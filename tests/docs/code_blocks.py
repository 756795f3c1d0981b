#!/usr/bin/env python3
"""Every @code ... @endcode block of the headers' comments compiles.

A block is a function body: it is wrapped in a function of its own (with
the library's header and the common standard headers included) and
compiled, C11 for blocks of a .h file, C++20 for those of a .hpp file
(@code{.c} or @code{.cpp} decides otherwise). A block that holds its own
main() is compiled as it stands. Errors point at the header's lines.

Usage: code_blocks.py --cc CC --cxx CXX --include DIR --work DIR [--werror]
                      HEADER...
"""

import argparse
import os
import re
import subprocess
import sys

START = re.compile(r"[@\\]code(\{\.?(\w+)\})?")
END = re.compile(r"[@\\]endcode")
# The comment's own prefix on each line: " * ", "/// ", "//! ".
PREFIX = re.compile(r"^\s*(?:\*(?!/)|///|//!)? ?")

C_HEADERS = ["errno.h", "stdint.h", "stdio.h", "stdlib.h", "string.h", "zudiri.h"]
CXX_HEADERS = ["algorithm", "chrono", "cstdio", "cstring", "filesystem", "iostream", "optional",
               "string", "string_view", "system_error", "utility", "vector", "zudiri.hpp"]
# Blocks show a call, not a whole program: what they leave unused is fine.
QUIET = ["-Wno-unused-variable", "-Wno-unused-but-set-variable", "-Wno-unused-parameter",
         "-Wno-unused-value", "-Wno-unused-result", "-Wno-unused-label"]


def blocks(path):
    """(first line number, language, code) of each block in the file."""
    found = []
    language = "cpp" if path.endswith((".hpp", ".hh", ".hxx")) else "c"
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        start = START.search(lines[i])
        if not start:
            i += 1
            continue
        hint = (start.group(2) or language).lower()
        lang = "cpp" if hint in ("cpp", "cxx", "cc", "hpp", "c++") else "c"
        first = i + 2
        body = []
        i += 1
        while i < len(lines) and not END.search(lines[i]):
            body.append(PREFIX.sub("", lines[i], count=1))
            i += 1
        if i == len(lines):
            raise SystemExit("%s:%d: @code without @endcode" % (path, first - 1))
        found.append((first, lang, "\n".join(body)))
        i += 1
    return found


def source(lang, header_path, chunks):
    headers = C_HEADERS if lang == "c" else CXX_HEADERS
    out = ["#include <%s>" % h for h in headers]
    calls = []
    for number, (line, code) in enumerate(chunks):
        name = "block_%d" % number
        out.append("static int %s(void) {" % name)
        out.append('#line %d "%s"' % (line, header_path))
        out.append(code)
        out.append("return 0;\n}")
        calls.append("%s()" % name)
    out.append("int main(void) { return %s; }" % (" + ".join(calls) or "0"))
    return "\n".join(out) + "\n"


def whole(lang, header_path, line, code):
    headers = C_HEADERS if lang == "c" else CXX_HEADERS
    out = ["#include <%s>" % h for h in headers]
    out.append('#line %d "%s"' % (line, header_path))
    out.append(code)
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cc", required=True)
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--include", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--werror", action="store_true")
    parser.add_argument("headers", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    units = []  # (file name, language)
    count = 0
    for header in args.headers:
        grouped = {"c": [], "cpp": []}
        base = os.path.basename(header).replace(".", "_")
        for line, lang, code in blocks(header):
            count += 1
            if re.search(r"\bint\s+main\s*\(", code):
                name = "%s_%d.%s" % (base, line, lang)
                with open(os.path.join(args.work, name), "w", encoding="utf-8") as f:
                    f.write(whole(lang, header, line, code))
                units.append((name, lang))
            else:
                grouped[lang].append((line, code))
        for lang, chunks in grouped.items():
            if chunks:
                name = "%s_blocks.%s" % (base, lang)
                with open(os.path.join(args.work, name), "w", encoding="utf-8") as f:
                    f.write(source(lang, header, chunks))
                units.append((name, lang))
    failed = False
    for name, lang in units:
        compiler, std = (args.cc, "-std=c11") if lang == "c" else (args.cxx, "-std=c++20")
        command = [compiler, std, "-fsyntax-only", "-Wall", "-Wextra", "-I", args.include]
        command += QUIET + (["-Werror"] if args.werror else [])
        command.append(os.path.join(args.work, name))
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, check=False)
        if result.returncode != 0:
            failed = True
            print(result.stdout, end="")
            print("code_blocks: a block of %s does not compile (%s)" % (name, " ".join(command)))
    print("code_blocks: %d blocks in %d translation units" % (count, len(units)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
