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
    ```sh example=NAME [status=N] [prepare] [headless] [program=NAME]
                                  a shell script run in the example's folder
    ```text example=NAME shape=FILE     lines shaped as FILE's lines after the run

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
status. A "headless" shell script is a command line shown for a terminal:
it runs with the headless display and the example's keys (none without a
keys block). "program=NAME" builds the example's product, or one that only
ends, as NAME in the folder first. HOME is the example's home/, holding the
dos/c the guides have the reader make. An example may be shell scripts
alone. A disk set's capacity is raised by the runtime's size above
1,500,000 bytes when the runtime is a sanitizer build's (as scripts/demo
does), so that it keeps its disks. In a shape, a run of digits stands for
any number, a line with "…" is a description and left out, and trailing
blanks do not count.

A block that is no example is checked as what it shows:

    ```toml part-of=NAME          lines of example NAME's manifest
    ```text usage=PROGRAM [all]   usage lines of tarvenix-pack or tarvenix
                                  (any program file name): the subcommands
                                  and options exist as --help lists them;
                                  "all": every one is there
    ```text paths [all]           the first word of each line is a file or
                                  folder of the source tree, a file to run
                                  executable; "all": every folder of src/
    ```text probe=where           the closing line a real installation
                                  prints (a host path stands for any)
    ```text probe=check           findings as tarvenix-pack check prints them
                                  ("…" for the rest of a line)
    ```text probe=install         cmake --install into a scratch prefix puts
                                  in what README lists; the package is
                                  named by the version and architecture

Blocks of the languages inf, toml, keys and sh must name an example; every
other block must be an example's or say what it shows, and code is never
shown by indenting it: the test fails on a block it neither runs nor checks.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

BIN = ""
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MARKED = ("inf", "toml", "keys", "sh")
CHECKS = ("part-of", "usage", "paths", "probe")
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


def indented_code(path):
    """Line numbers of code shown by indenting it four blanks after an empty
    line, outside fences and lists."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found, fenced, in_list = [], False, False
    for i, line in enumerate(lines):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if fenced:
            continue
        if re.match(r"\s*([-*]|\d+\.) ", line):
            in_list = True
        elif line and not line.startswith(" "):
            in_list = False
        if line.startswith("    ") and line.strip() and i > 0 and not lines[i - 1].strip() and not in_list:
            found.append(i + 1)
    return found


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
    os.makedirs(os.path.join(root, "home", "dos", "c"))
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
        if b.lang == "text" and "shape" in b.attrs:
            check_shape(b, open(os.path.join(root, b.attrs["shape"]), encoding="utf-8").read().split("\n"))
    for b in ex.blocks:
        if b.lang == "text" and "expect" in b.attrs:
            path = os.path.join(root, b.attrs["expect"])
            assert os.path.exists(path), f"{b.where()}: the run made no {b.attrs['expect']}"
            got = open(path, encoding="cp437", newline="").read().replace("\r\n", "\n")
            assert got == b.text, f"{b.where()}: {b.attrs['expect']} holds\n{got}\nnot\n{b.text}"
    run_shell(ex, root)
    return "script"


def shape_of(line):
    """A shown line as a pattern: a run of digits for any number."""
    return re.compile("".join(r"\d+" if p.isdigit() else re.escape(p) for p in re.split(r"(\d+)", line)))


def check_shape(block, real_lines):
    """Every line the block shows has the shape of one of the real lines."""
    real = [line.rstrip() for line in real_lines]
    for line in block.text.rstrip("\n").split("\n"):
        if "…" in line:
            continue
        pattern = shape_of(line.rstrip())
        assert any(pattern.fullmatch(r) for r in real), (f"{block.where()}: no line is shaped like {line!r}; "
                                                         f"the real ones:\n" + "\n".join(real[:60]))


def build_program(root, target):
    """The folder's product (product.toml), or one that only ends, built as target."""
    manifest = os.path.join(root, "product.toml")
    if not os.path.exists(manifest):
        manifest = os.path.join(root, "ends.toml")
        with open(os.path.join(root, "ends.inf"), "w") as f:
            f.write("EndScript Quietly\r\n")
        with open(manifest, "w") as f:
            f.write('[product]\nname = "Ends"\n[script]\nfile = "ends.inf"\n')
    r = run([os.path.join(BIN, "tarvenix-pack"), "build", manifest, "-o", target])
    assert r.returncode == 0, r.stderr.decode()


def run_shell(ex, root, prepare=False):
    """The example's shell scripts, in order, in its folder: those marked
    "prepare" before the build, the others after the run."""
    for sh in (b for b in ex.blocks if b.lang == "sh" and ("prepare" in b.attrs) == prepare):
        env = {"PATH": BIN + os.pathsep + os.environ.get("PATH", ""), "HOME": os.path.join(root, "home")}
        if "headless" in sh.attrs:
            env["TARVENIX_DISPLAY"] = "headless"
            keys = os.path.join(root, "keys.txt")
            if os.path.exists(keys):
                env["TARVENIX_KEYS_FILE"] = keys
            else:
                env["TARVENIX_KEYS"] = ""
        if "program" in sh.attrs and not os.path.exists(os.path.join(root, sh.attrs["program"])):
            build_program(root, os.path.join(root, sh.attrs["program"]))
        r = run(["bash", "-e", "-c", sh.text], env=env, cwd=root, timeout=300)
        want = int(sh.attrs.get("status", 0))
        assert r.returncode == want, (f"{sh.where()}: the shell script ended with {r.returncode}, not {want}\n"
                                      + r.stdout.decode() + r.stderr.decode())


def option_words(text):
    """The options a usage or help text names: words beginning with "-",
    without the brackets and bars around them."""
    out = []
    for word in text.split():
        for part in word.strip("[]()").split("|"):
            part = part.strip("[]().,")
            if re.fullmatch(r"--?[A-Za-z?][\w-]*", part):
                out.append(part)
    return out


def help_of(*argv):
    r = run([os.path.join(BIN, argv[0])] + list(argv[1:]) + ["--help"])
    assert r.returncode == 0, f"{' '.join(argv)} --help ended with {r.returncode}"
    return r.stdout.decode()


def help_options(text):
    section = text.split("Options:", 1)[1] if "Options:" in text else ""
    section = section.split("Subcommands:", 1)[0]
    return set(option_words(" ".join(line.split()[0].replace(",", " ") for line in section.split("\n")
                                     if line.startswith("  -"))))


def check_usage(block):
    program = block.attrs["usage"]
    lines = [line for line in block.text.split("\n") if line.strip()]
    if program == "tarvenix-pack":
        top = help_of("tarvenix-pack")
        subs = [line.split()[0] for line in top.split("Subcommands:", 1)[1].split("\n") if line.strip()]
        known = {None: help_options(top)}
        for sub in subs:
            known[sub] = help_options(help_of("tarvenix-pack", sub))
        shown = set()
        for line in lines:
            words = line.split()
            assert words[0] == "tarvenix-pack", f"{block.where()}: {line!r} does not start with tarvenix-pack"
            named = [w for w in words[1].split("|")] if len(words) > 1 and not words[1].startswith("-") else [None]
            for sub in named:
                assert sub in known, f"{block.where()}: tarvenix-pack has no subcommand {sub!r} ({line!r})"
                shown.add(sub)
                for option in option_words(" ".join(words[1:])):
                    assert option in known[sub], (f"{block.where()}: tarvenix-pack {sub or ''} has no option "
                                                  f"{option} ({line!r})")
        if "all" in block.attrs:
            missing = [sub for sub in subs if sub not in shown]
            assert not missing, f"{block.where()}: the usage lacks the subcommands {', '.join(missing)}"
    elif program == "tarvenix":
        text = help_of("tarvenix")
        usage = " ".join(text.split("\n\n", 1)[0].replace("Usage:", "").split())
        known = set(option_words(usage))
        for line in lines:
            for option in option_words(" ".join(line.split()[1:])):
                assert option in known, f"{block.where()}: the runtime has no option {option} ({line!r})"
            for group in re.findall(r"\[[^\]]*\]", line):
                assert group in usage, f"{block.where()}: the runtime's usage has no {group} ({line!r})"
        if "all" in block.attrs:
            shown = set(option_words(" ".join(lines)))
            missing = sorted(known - shown)
            assert not missing, f"{block.where()}: the usage lacks the options {', '.join(missing)}"
    else:
        raise AssertionError(f"{block.where()}: usage of an unknown program {program!r}")


def check_paths(block):
    named = set()
    for line in block.text.split("\n"):
        if not line.strip() or line[0].isspace():
            continue
        name = line.split()[0]
        path = os.path.join(SOURCE, name)
        assert os.path.exists(path), f"{block.where()}: the source tree has no {name}"
        if os.path.isfile(path):
            assert os.access(path, os.X_OK), f"{block.where()}: {name} is not executable"
        named.add(os.path.normpath(name))
    if "all" in block.attrs:
        # Every folder of src/ is there.
        missing = sorted(f"src/{d}/" for d in os.listdir(os.path.join(SOURCE, "src"))
                         if os.path.isdir(os.path.join(SOURCE, "src", d)) and f"src/{d}" not in named)
        assert not missing, f"{block.where()}: the layout lacks {', '.join(missing)}"


def write_dos(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="") as f:
        f.write(dos_text(text))


# Scripts whose findings are the kinds check prints: a compile error, a
# definition error, and beyond compiling an error of its own, one without a
# number and a warning.
CHECK_PROBES = {
    "compile.inf": "this line is no command\nEndScript\n",
    "define.inf": "DefineVariables\nNumber Count\nEndDefineVariables\nEndScript\n",
    "run.inf": ("QueFiles\nQUIL.INI\nEndQueFiles\nExamineTextFile C:\\CONFIG.SYS\nModifyConfigSys Quietly\n"
                "Frobnicate 3\nEndModifyConfigSys\nEndScript\n"),
}


def probe_check(work):
    """The findings tarvenix-pack check prints for the probe scripts."""
    write_dos(os.path.join(work, "files", "QUILL.EXE"), "x\n")
    with open(os.path.join(work, "product.toml"), "w") as f:
        f.write('[product]\nname = "Quill"\n[[file]]\nsource = "files/QUILL.EXE"\n')
    lines = []
    for name, text in CHECK_PROBES.items():
        write_dos(os.path.join(work, name), text)
        r = run([os.path.join(BIN, "tarvenix-pack"), "check", name, "--manifest", "product.toml"], cwd=work)
        lines += r.stderr.decode().split("\n")
    return lines


def probe_where(work):
    """The closing line of an installation onto the default drive C: that
    makes files and folders and rewrites both system files."""
    home = os.path.join(work, "home")
    c = os.path.join(home, ".local", "share", "tarvenix", "C")
    write_dos(os.path.join(c, "CONFIG.SYS"), "FILES=20\n")
    write_dos(os.path.join(c, "AUTOEXEC.BAT"), "PATH C:\\DOS\n")
    for name in ("A.TXT", "B.TXT", "SUB/C.TXT", "SUB/D.TXT", "SUB/DEEP/E.TXT", "SUB/DEEP/F.TXT"):
        write_dos(os.path.join(work, "files", name), name + "\n")
    write_dos(os.path.join(work, "install.inf"),
              "[InstallationDirectory] := C:\\QUILL\nQueAllFiles\nGetQuedFiles\nSetModifyModeTo MODIFY\n"
              "NoSysFileConfirmation\nModifyConfigSys Quietly\nSetFilesToAtLeast 30\nEndModifyConfigSys\n"
              "ModifyAutoexecBat Quietly\nAddPathComponent C:\\QUILL At End\nEndModifyAutoexecBat\n"
              "EndScript Quietly\n")
    with open(os.path.join(work, "product.toml"), "w") as f:
        f.write('[product]\nname = "Quill"\n[script]\nfile = "install.inf"\n[[file]]\nsource = "files"\n')
    build_program(work, os.path.join(work, "SETUP"))
    r = run([os.path.join(work, "SETUP")], env={"HOME": home, "TARVENIX_DISPLAY": "headless", "TARVENIX_KEYS": ""},
            cwd=work)
    assert r.returncode == 0, r.stderr.decode()
    return r.stderr.decode().split("\n")


def probe_install(block, work):
    """cmake --install into a scratch prefix installs what README lists, and
    the package is named by the version and architecture."""
    build = os.path.dirname(BIN)
    r = run(["cmake", "--install", build, "--prefix", os.path.join(work, "usr")])
    assert r.returncode == 0, f"{block.where()}: cmake --install failed:\n{r.stderr.decode()}"
    for f in ("bin/tarvenix", "bin/tarvenix-pack", "share/man/man1/tarvenix.1", "share/man/man1/tarvenix-pack.1",
              "share/tarvenix/english.txt", "share/bash-completion/completions/tarvenix-pack"):
        assert os.path.exists(os.path.join(work, "usr", f)), f"{block.where()}: cmake --install put in no {f}"
    version = run([os.path.join(BIN, "tarvenix-pack"), "--version"]).stdout.decode().split()[-1]
    arch = run(["dpkg", "--print-architecture"]).stdout.decode().strip() if shutil.which("dpkg") else None
    for deb in re.findall(r"\S+\.deb", block.text):
        name = os.path.basename(deb)
        want = f"tarvenix_{version}_{arch or name.rsplit('_', 1)[-1][:-4]}.deb"
        assert name == want, f"{block.where()}: the package is {want}, not {name}"
    for line in block.text.split("\n"):
        command = line.split("#", 1)[0].strip().strip("()")
        if command:
            assert re.match(r"(cmake --install|cd \S+ && cpack -G DEB)", command), (
                f"{block.where()}: a command the install probe does not know: {command!r}")


def check_shown(block, work):
    """A block that is no example: checked as what it shows."""
    if "usage" in block.attrs:
        check_usage(block)
    elif "paths" in block.attrs:
        check_paths(block)
    elif block.attrs.get("probe") == "check":
        real = probe_check(work)
        for line in block.text.rstrip("\n").split("\n"):
            # The file and line are the sample's own; "…" stands for the rest.
            pattern = re.compile(r"\S+:\d+:" + ".*".join(re.escape(p) for p in line.split(":", 2)[2].split("…")))
            assert any(pattern.fullmatch(r) for r in real), (f"{block.where()}: check prints no line like {line!r}:\n"
                                                             + "\n".join(real))
    elif block.attrs.get("probe") == "where":
        real = probe_where(work)
        for line in block.text.rstrip("\n").split("\n"):
            parts = re.split(r"(/\S+)", line)  # a host path stands for any
            pattern = re.compile("".join(r"/\S+" if p.startswith("/") else shape_of(p).pattern for p in parts))
            assert any(pattern.fullmatch(r) for r in real), (f"{block.where()}: the run prints no line like {line!r}:\n"
                                                             + "\n".join(real))
    elif block.attrs.get("probe") == "install":
        probe_install(block, work)
    else:
        raise AssertionError(f"{block.where()}: an unknown check {block.attrs}")


def main():
    global BIN
    BIN = os.path.abspath(sys.argv[1])
    examples, shown, failures = {}, [], []
    for md in sys.argv[2:]:
        for line in indented_code(md):
            failures.append(f"{md}:{line}: code shown by indenting it: fence it and say what it is")
        for b in blocks_of(md):
            name = b.attrs.get("example")
            if not name:
                if not any(k in b.attrs for k in CHECKS):
                    failures.append(f"{b.where()}: a {b.lang or 'plain'} block the test neither runs nor checks "
                                    f"(example=NAME, or one of {', '.join(CHECKS)})")
                elif b.lang in MARKED and "part-of" not in b.attrs:
                    failures.append(f"{b.where()}: a {b.lang} block that names no example (example=NAME)")
                else:
                    shown.append(b)
                continue
            examples.setdefault(name, Example(name)).blocks.append(b)
    counts = {"script": 0, "manifest": 0, "shell": 0}
    work = tempfile.mkdtemp(prefix="tvx-docs-")
    try:
        for i, b in enumerate(shown):
            try:
                if "part-of" in b.attrs:
                    whole = examples.get(b.attrs["part-of"])
                    toml = whole.one("toml") if whole else None
                    assert toml, f"{b.where()}: no example {b.attrs['part-of']} with a manifest on this page"
                    lines = [line.strip() for line in toml.text.split("\n")]
                    for line in b.text.split("\n"):
                        assert line.strip() in lines, f"{b.where()}: {toml.where()} has no line {line!r}"
                else:
                    os.makedirs(os.path.join(work, f"shown-{i}"))
                    check_shown(b, os.path.join(work, f"shown-{i}"))
            except AssertionError as e:
                failures.append(str(e))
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
          f"{counts['shell']} shell scripts run; {len(shown)} blocks checked as what they show")
    for f in failures:
        print("FAIL: " + f)
    print(f"{len(examples) + len(shown) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
