#!/usr/bin/env python3
"""Lists every function body longer than the limit (80 lines) in the C++ sources under the given
folders that does not carry a `// long: <reason>` comment on the line before its first line.
Exits 1 when any is listed.

A body is counted from the line of its opening brace to the line of its closing brace. Class,
struct, union, enum and namespace bodies are not functions; what they hold is searched. Lambdas,
local classes and initialiser lists inside a function count as part of that function.
"""
import os
import re
import sys

LIMIT = 80
EXTENSIONS = (".cpp", ".cc", ".h", ".hpp")
CONTROL = re.compile(r"^\s*(if|for|while|switch|catch|do|else)\b")


def strip(text):
    """The text with comments, string and character literals blanked (newlines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i + 2)
            delim = text[i + 2:k]
            j = text.find(")" + delim + '"', k)
            j = n if j < 0 else j + len(delim) + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            # A digit separator (1'000) is not a character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(" " * (j - i))
            i = j
        elif c == "#" and (i == 0 or text[i - 1] == "\n" or text[:i].rsplit("\n", 1)[-1].strip() == ""):
            # A preprocessor line (with its continuations) holds no bodies.
            j = i
            while True:
                e = text.find("\n", j)
                if e < 0:
                    e = n
                    break
                if text[e - 1] != "\\":
                    break
                j = e + 1
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:e]))
            i = e
        else:
            out.append(c)
            i += 1
    return "".join(out)


def head_of(code, brace):
    """The text before an opening brace back to the previous ; { } (the declaration it opens)."""
    j = brace - 1
    depth = 0
    while j >= 0:
        ch = code[j]
        if ch == ")":
            depth += 1
        elif ch == "(":
            depth -= 1
        elif depth == 0 and ch in ";{}":
            break
        j -= 1
    return code[j + 1:brace]


def is_function_head(head):
    h = " ".join(head.split())
    # "class X : public Y", "enum class E : int", "namespace a", "template <...> struct S"
    if re.match(r"^(template\s*<.*>\s*)?(class|struct|union|enum|namespace)\b", h):
        return False
    if h.startswith("extern"):
        return False
    if CONTROL.match(h):
        return False
    if "=" in h.split("(")[0] and not re.search(r"\boperator\s*\S*=", h):
        return False  # an initialiser: int a[] = {...}, auto f = [..]
    # A function head ends in its parameter list, perhaps followed by qualifiers, a trailing return
    # type or a constructor's member initialisers.
    return "(" in h and ")" in h


def bodies(code):
    """(first line, last line, head) of each outermost function body in stripped code."""
    stack = []  # entries: "scope" or ("func", start index, head)
    found = []
    line_at = []
    line = 1
    for ch in code:
        line_at.append(line)
        if ch == "\n":
            line += 1
    in_func = 0
    for i, ch in enumerate(code):
        if ch == "{":
            if in_func:
                stack.append("inner")
                continue
            head = head_of(code, i)
            if is_function_head(head):
                stack.append(("func", i, head))
                in_func += 1
            else:
                stack.append("scope")
        elif ch == "}":
            if not stack:
                continue
            top = stack.pop()
            if isinstance(top, tuple):
                in_func -= 1
                found.append((line_at[top[1]], line_at[i], " ".join(top[2].split())))
    return found


def name_of(head):
    m = re.search(r"([\w:~<>]+(?:operator\s*\S+)?)\s*\(", head)
    return m.group(1) if m else head[:60]


def first_line_of_head(lines, brace_line, head):
    """The line where the declaration starts: the head's first word, searched upwards."""
    words = head.split()
    if not words:
        return brace_line
    first = words[0]
    for ln in range(brace_line, max(0, brace_line - 30), -1):
        if first in lines[ln - 1]:
            return ln
    return brace_line


def check(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    lines = text.split("\n")
    problems = []
    for start, end, head in bodies(strip(text)):
        length = end - start + 1
        if length <= LIMIT:
            continue
        decl = first_line_of_head(lines, start, head)
        before = lines[decl - 2].strip() if decl >= 2 else ""
        if re.match(r"^//\s*long:\s*\S", before):
            continue
        problems.append((path, decl, length, name_of(head)))
    return problems


def main(argv):
    roots = argv[1:] or ["src"]
    problems = []
    for root in roots:
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for fn in sorted(filenames):
                if fn.endswith(EXTENSIONS):
                    problems.extend(check(os.path.join(dirpath, fn)))
    for path, line, length, name in problems:
        print(f"{path}:{line}: {name}: {length} lines (limit {LIMIT}; or mark it with a '// long:' reason)")
    if problems:
        print(f"{len(problems)} function(s) over {LIMIT} lines")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
