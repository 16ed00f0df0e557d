#!/usr/bin/env python3
"""Checks that the product folders stand on each other as a ladder.

The root CMakeLists.txt lists the folders in VL_FOLDERS from the bottom up.
A folder may use only the folders listed before it: no file of it (sources,
headers, tests) includes a header of its own rung or above, and no library
or test program of its CMakeLists.txt links a library of a later folder.
Where a higher folder must be called from below, the lower folder declares
the call (a table of function pointers or a virtual interface) and the
higher one installs its body when the program starts.

Prints each offending line as file:line and exits 1 when there is one.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Library code of the image documents reaches the file layer only through
# the calls the file layer installs (model/FileFormatCalls.h), although the
# file layer stands below it.
FORBIDDEN = {("imagedoc", "formats")}


def folder_order():
    text = open(os.path.join(ROOT, "CMakeLists.txt")).read()
    match = re.search(r"set\(VL_FOLDERS([^)]*)\)", text)
    if not match:
        sys.exit("check-layers: no VL_FOLDERS list in CMakeLists.txt")
    return [w for w in match.group(1).split() if not w.startswith("#")]


def source_files(folder):
    for base, dirs, files in os.walk(os.path.join(ROOT, folder)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith((".h", ".hpp", ".cpp", ".c", ".inc")):
                yield os.path.join(base, name)


INCLUDE = re.compile(r'\s*#\s*include\s+"([^"/]+)/')


def check_includes(order, rung, problems):
    for folder in order:
        for path in source_files(folder):
            rel = os.path.relpath(path, ROOT)
            library_code = "/tests/" not in rel and "/testsupport/" not in rel
            with open(path, errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or m.group(1) not in rung or m.group(1) == folder:
                        continue
                    used = m.group(1)
                    if rung[used] > rung[folder]:
                        problems.append(f"{rel}:{number}: {folder}/ includes a header of {used}/, "
                                        f"a higher folder: {line.strip()}")
                    elif library_code and (folder, used) in FORBIDDEN:
                        problems.append(f"{rel}:{number}: {folder}/ may not include {used}/ "
                                        f"(it goes through the calls {used}/ installs): {line.strip()}")


def cmake_commands(path):
    """Yields (line number, command name, argument words) of a CMake file."""
    text = open(path).read()
    text = re.sub(r"#[^\n]*", "", text)
    for m in re.finditer(r"([A-Za-z_]+)\s*\(([^()]*)\)", text):
        number = text.count("\n", 0, m.start()) + 1
        yield number, m.group(1), m.group(2).split()


def check_links(order, rung, problems):
    owner = {}
    lists = {}
    for folder in order:
        path = os.path.join(ROOT, folder, "CMakeLists.txt")
        if not os.path.exists(path):
            continue
        lists[folder] = path
        for _, command, words in cmake_commands(path):
            if command in ("vl_folder_library", "add_library", "vl_folder_tests",
                           "add_executable") and words:
                owner[words[0]] = folder
        for sub, _, files in os.walk(os.path.join(ROOT, folder)):
            if sub != os.path.join(ROOT, folder) and "CMakeLists.txt" in files:
                for _, command, words in cmake_commands(os.path.join(sub, "CMakeLists.txt")):
                    if command in ("add_library", "add_executable") and words:
                        owner[words[0]] = folder
    for folder, path in lists.items():
        rel = os.path.relpath(path, ROOT)
        for number, command, words in cmake_commands(path):
            if command == "target_link_libraries" and words:
                target, used = words[0], words[1:]
            elif command == "vl_folder_tests" and "LIBS" in words:
                target, used = words[0], words[words.index("LIBS") + 1:]
            else:
                continue
            here = owner.get(target, folder)
            for lib in used:
                other = owner.get(lib)
                if other is None or other == here:
                    continue
                if rung[other] > rung[here]:
                    problems.append(f"{rel}:{number}: {target} ({here}/) links {lib}, "
                                    f"a library of the higher folder {other}/")


def main():
    order = folder_order()
    rung = {folder: index for index, folder in enumerate(order)}
    problems = []
    check_includes(order, rung, problems)
    check_links(order, rung, problems)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} uses of a higher folder; the order is "
              + " < ".join(order), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
