#!/usr/bin/env python3
"""The manifest reference against the manifest reader: every table the
reader knows has its section in docs/manifest.md, and every key it accepts a
row in that section's table; a key the page lists that the reader does not
accept fails too.

    manifest_keys_test.py SOURCE_DIR
"""
import re
import sys


def sections(page):
    """{"[product]": {keys}, "[[file]]": {keys} …} of the page's tables."""
    out, current = {}, None
    for line in page.split("\n"):
        m = re.match(r"^## (\[\[?\w+\]\]?)$", line)
        if m:
            current = out.setdefault(m[1], set())
        elif line.startswith("## "):
            current = None
        elif current is not None:
            k = re.match(r"^\| `(\w+)` \|", line)
            if k:
                current.add(k[1])
    return out


def main():
    source = sys.argv[1]
    code = open(f"{source}/src/pack/manifest.cpp", encoding="utf-8").read()
    page = sections(open(f"{source}/docs/manifest.md", encoding="utf-8").read())
    words = lambda text: set(re.findall(r'"(\w+)"', text))
    accepted = {}
    for table, keys in re.findall(r"CheckKeys\((\w+), \{([^}]*)\}", code):
        if table == "root":
            for name in words(keys):
                accepted.setdefault(f"[{name}]" if f"[{name}]" in page else f"[[{name}]]", set())
        elif table == "t":
            accepted["[[disk]]"] = words(keys)
        else:
            accepted[f"[{table}]"] = words(keys)
    for kind, keys in re.findall(r'ReadSourceTable\(t, "(\w+)", i \+ 1,\s*\{([^}]*)\}', code):
        accepted[f"[[{kind}]]"] = words(keys)
    failures = []
    if len(accepted) != 7:
        failures.append(f"the reader's tables were not all found: {sorted(accepted)}")
    for table, keys in sorted(accepted.items()):
        documented = page.get(table)
        if documented is None:
            failures.append(f"docs/manifest.md has no section ## {table}")
            continue
        for key in sorted(keys - documented):
            failures.append(f"{table} {key}: accepted by the reader, missing from docs/manifest.md")
        for key in sorted(documented - keys):
            failures.append(f"{table} {key}: in docs/manifest.md, not accepted by the reader")
    for f in failures:
        print("FAIL: " + f)
    print(f"{len(accepted)} tables, {sum(len(k) for k in accepted.values())} keys: "
          f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
