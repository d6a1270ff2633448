#!/usr/bin/env python3
"""The examples of README.md and docs/*.md, built and run as the text says.

    docs_test.py BIN_DIR MARKDOWN...

Every fenced block whose info string names an example is one piece of it:

    ```inf example=NAME [status=N] [nocheck] [drives=SPEC] [machine=SPEC] [args=A,B]
    ```toml example=NAME [build-only]
    ```keys example=NAME
    ```screen example=NAME        lines the last screen shows, each on a row
    ```output example=NAME        lines the run prints on standard output
    ```text example=NAME file=PATH      a file put there before the build
    ```text example=NAME expect=PATH    the file's text after the run
    ```sh example=NAME [status=N] [prepare]   a shell script run in the example's folder

An example lives in a folder of its own: product.toml and install.inf at its
top (a script without a manifest gets a minimal one), drive C: in c/ (files
put there get DOS line ends), the program file in disk/INSTALL or, for
placement = "separate", the set in disks/ run from disks/DISK1/INSTALL. Every
source, script and catalogue the manifest names and no block gives is made
as a placeholder. A script is packed with tarvenix-pack build (with
--no-check under "nocheck", where the tool has it), run headless with its
key script and checked: its exit status (0 unless "status=" says), the
output and screen lines, the expected files. "build-only" packs with a small
stand-in runtime and runs nothing. The example's shell scripts run in its
folder, in order, those marked "prepare" before the build and the others
after the run, with bash -e, tarvenix and tarvenix-pack first on PATH and
the example's files (keys in keys.txt) around them; each must end with its
status. An example may be shell scripts alone. A disk set's capacity is
raised by the runtime's size above 1,500,000 bytes when the runtime is a
sanitizer build's (as scripts/demo does), so that it keeps its disks.

Blocks of the languages inf, toml, keys and sh must name an example; other
blocks (syntax lines, output shown) are counted and left alone.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

BIN = ""
MARKED = ("inf", "toml", "keys", "sh")
FENCE = re.compile(r"^```(.*)$")


class Block:
    def __init__(self, source, line, lang, attrs, text):
        self.source, self.line, self.lang, self.attrs, self.text = source, line, lang, attrs, text

    def where(self):
        return f"{self.source}:{self.line}"


def blocks_of(path):
    """The fenced blocks of a Markdown file: (info words, text, line)."""
    lines = open(path, encoding="utf-8").read().split("\n")
    out, i = [], 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        start, info, body = i + 1, m[1].strip(), []
        i += 1
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        if i == len(lines):
            raise SystemExit(f"{path}:{start}: a block that is never closed")
        i += 1
        words = shlex.split(info) if info else []
        lang = words[0] if words else ""
        attrs = {}
        for w in words[1:]:
            k, _, v = w.partition("=")
            attrs[k] = v if _ else True
        out.append(Block(path, start, lang, attrs, "\n".join(body) + ("\n" if body else "")))
    return out


def run(argv, env=None, cwd=None, timeout=120):
    full = {k: v for k, v in os.environ.items() if k in ("PATH", "LANG", "TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    full.update(env or {})
    return subprocess.run(argv, env=full, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)


def pack_supports(option):
    r = run([os.path.join(BIN, "tarvenix-pack"), "build", "--help"])
    return option in r.stdout.decode()


class Example:
    def __init__(self, name):
        self.name, self.blocks = name, []

    def one(self, lang, **match):
        found = [b for b in self.blocks if b.lang == lang and all(b.attrs.get(k) == v for k, v in match.items())]
        if len(found) > 1:
            raise AssertionError(f"{found[1].where()}: example {self.name} has two {lang} blocks")
        return found[0] if found else None

    def where(self):
        return self.blocks[0].where()


def dos_text(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n")


def make_placeholders(root, manifest):
    """Makes every source, script and catalogue the manifest names that is not there."""
    for line in manifest.split("\n"):
        m = re.match(r'\s*(source|file|catalogue)\s*=\s*"([^"]*)"', line)
        if not m:
            continue
        key, path = m[1], m[2]
        if key == "catalogue":
            target = os.path.join(root, path)
            if not os.path.exists(target):
                os.makedirs(os.path.dirname(target), exist_ok=True)
                r = run([os.path.join(BIN, "tarvenix-pack"), "catalogue", "-o", target])
                assert r.returncode == 0, r.stderr
            continue
        if key == "file":
            target = os.path.join(root, path)
            if not os.path.exists(target):
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "w") as f:
                    f.write("EndScript\n")
            continue
        if path.endswith("/"):
            folder = os.path.join(root, path)
            if not os.path.exists(folder):
                os.makedirs(os.path.join(folder, "PRINT"))
                for name in ("A.TXT", os.path.join("PRINT", "B.TXT")):
                    with open(os.path.join(folder, name), "w") as f:
                        f.write(name + "\n")
            continue
        concrete = path.replace("**", "SUB").replace("*", "X").replace("?", "1")
        target = os.path.join(root, concrete)
        if not os.path.exists(target) and not os.path.isdir(os.path.join(root, path)):
            os.makedirs(os.path.dirname(target) or root, exist_ok=True)
            with open(target, "w") as f:
                f.write(concrete + "\n")


def raise_capacity(manifest):
    size = os.path.getsize(os.path.join(BIN, "tarvenix"))
    if size <= 2_000_000:
        return manifest
    return re.sub(r"(?m)^capacity = (\d+)", lambda m: f"capacity = {int(m[1]) + size - 1_500_000}", manifest)


def check_example(ex, work):
    root = os.path.join(work, ex.name)
    os.makedirs(os.path.join(root, "c"))
    os.makedirs(os.path.join(root, "home"))
    script, toml, keys = ex.one("inf"), ex.one("toml"), ex.one("keys")
    for b in ex.blocks:
        if b.lang == "text" and "file" in b.attrs:
            target = os.path.join(root, b.attrs["file"])
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "w", newline="") as f:
                f.write(dos_text(b.text) if b.attrs["file"].startswith("c/") else b.text)
    if script:
        with open(os.path.join(root, "install.inf"), "w") as f:
            f.write(script.text)
    manifest = toml.text if toml else '[product]\nname = "Example"\n[script]\nfile = "install.inf"\n'
    separate = bool(re.search(r'(?m)^placement\s*=\s*"separate"', manifest))
    build_only = toml is not None and "build-only" in toml.attrs
    if separate and not build_only:
        manifest = raise_capacity(manifest)
    if script or toml:
        with open(os.path.join(root, "product.toml"), "w") as f:
            f.write(manifest)
    if keys:
        with open(os.path.join(root, "keys.txt"), "w") as f:
            f.write(keys.text)
    run_shell(ex, root, prepare=True)
    if not script and not toml:
        run_shell(ex, root)
        return "shell"
    make_placeholders(root, manifest)
    pack = os.path.join(BIN, "tarvenix-pack")

    out = os.path.join(root, "disks" if separate else os.path.join("disk", "INSTALL"))
    os.makedirs(os.path.join(root, "disk"), exist_ok=True)
    argv = [pack, "build", os.path.join(root, "product.toml"), "-o", out]
    if script and "nocheck" in script.attrs and pack_supports("--no-check"):
        argv.append("--no-check")
    if build_only:
        with open(os.path.join(root, "runtime"), "w") as f:
            f.write("a stand-in runtime\n")
        argv += ["--runtime", os.path.join(root, "runtime")]
    r = run(argv, env={"HOME": os.path.join(root, "home")})
    assert r.returncode == 0, f"{ex.where()}: example {ex.name} does not build:\n{r.stderr.decode()}"
    if build_only or not script:
        run_shell(ex, root)
        return "manifest"

    program = os.path.join(out, "DISK1", "INSTALL") if separate else out
    drives = script.attrs.get("drives", "C=c")
    drives = ";".join(e.split("=", 1)[0] + "=" + os.path.join(root, e.split("=", 1)[1]) for e in drives.split(";"))
    env = {"HOME": os.path.join(root, "home"), "TARVENIX_DISPLAY": "headless", "TARVENIX_DRIVES": drives,
           "TARVENIX_SCREEN_LOG": os.path.join(root, "screens.log"),
           "TARVENIX_SCREEN_DUMP": os.path.join(root, "last-screen.txt")}
    if keys:
        env["TARVENIX_KEYS_FILE"] = os.path.join(root, "keys.txt")
    if "machine" in script.attrs:
        env["TARVENIX_MACHINE"] = script.attrs["machine"]
    args = script.attrs["args"].split(",") if "args" in script.attrs else []
    r = run([program] + args, env=env, cwd=root)
    stdout, stderr = r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")
    want = int(script.attrs.get("status", 0))
    assert r.returncode == want, (f"{script.where()}: example {ex.name} ended with {r.returncode}, not {want}\n"
                                  f"stdout: {stdout}\nstderr: {stderr}")
    output = ex.one("output")
    if output:
        lines = stdout.replace("\r\n", "\n").split("\n")
        for want_line in output.text.rstrip("\n").split("\n"):
            assert want_line in lines, f"{output.where()}: the run does not print {want_line!r}:\n{stdout}"
    screen = ex.one("screen")
    if screen:
        dump = open(os.path.join(root, "last-screen.txt"), encoding="utf-8").read().split("\n")[1:26]
        for want_line in screen.text.rstrip("\n").split("\n"):
            want_line = want_line.strip()
            assert any(want_line in row for row in dump), (f"{screen.where()}: the last screen does not show "
                                                          f"{want_line!r}:\n" + "\n".join(dump))
    for b in ex.blocks:
        if b.lang == "text" and "expect" in b.attrs:
            path = os.path.join(root, b.attrs["expect"])
            assert os.path.exists(path), f"{b.where()}: the run made no {b.attrs['expect']}"
            got = open(path, encoding="cp437", newline="").read().replace("\r\n", "\n")
            assert got == b.text, f"{b.where()}: {b.attrs['expect']} holds\n{got}\nnot\n{b.text}"
    run_shell(ex, root)
    return "script"


def run_shell(ex, root, prepare=False):
    """The example's shell scripts, in order, in its folder: those marked
    "prepare" before the build, the others after the run."""
    for sh in (b for b in ex.blocks if b.lang == "sh" and ("prepare" in b.attrs) == prepare):
        env = {"PATH": BIN + os.pathsep + os.environ.get("PATH", ""), "HOME": os.path.join(root, "home")}
        r = run(["bash", "-e", "-c", sh.text], env=env, cwd=root, timeout=300)
        want = int(sh.attrs.get("status", 0))
        assert r.returncode == want, (f"{sh.where()}: the shell script ended with {r.returncode}, not {want}\n"
                                      + r.stdout.decode() + r.stderr.decode())


def main():
    global BIN
    BIN = os.path.abspath(sys.argv[1])
    examples, unmarked, failures = {}, 0, []
    for md in sys.argv[2:]:
        for b in blocks_of(md):
            name = b.attrs.get("example")
            if not name:
                if b.lang in MARKED:
                    failures.append(f"{b.where()}: a {b.lang} block that names no example (example=NAME)")
                unmarked += 1
                continue
            examples.setdefault(name, Example(name)).blocks.append(b)
    counts = {"script": 0, "manifest": 0, "shell": 0}
    work = tempfile.mkdtemp(prefix="tvx-docs-")
    try:
        for ex in examples.values():
            if not any(b.lang in ("inf", "toml", "sh") for b in ex.blocks):
                failures.append(f"{ex.where()}: example {ex.name} has no script, manifest or shell script")
                continue
            try:
                counts[check_example(ex, work)] += 1
            except AssertionError as e:
                failures.append(str(e))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(examples)} examples: {counts['script']} scripts run, {counts['manifest']} manifests built, "
          f"{counts['shell']} shell scripts run; {unmarked} unmarked blocks")
    for f in failures:
        print("FAIL: " + f)
    print(f"{len(examples) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
