#!/usr/bin/env python3
"""tarvenix-pack screens end to end: screen logs of real headless runs drawn
as a page, read back with an HTML parser (and the SVG files with an XML
parser), every cell's glyph and colours compared with the log.

    screens_test.py BIN_DIR SOURCE_DIR [TEST_NAME ...]
"""
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

BIN = SOURCE = ""

PALETTE = ["#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
           "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"]
COLOURS = ["Black", "Blue", "Green", "Cyan", "Red", "Magenta", "Brown", "LightGray", "DarkGray",
           "LightBlue", "LightGreen", "LightCyan", "LightRed", "LightMagenta", "Yellow", "White"]
W, H = 9, 16

# The glyphs of code page 437 below 0x20 and 0x7F; the rest is Python's cp437.
LOW = "\u0020☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph_byte(ch):
    """The code page 437 byte a dump shows as this character."""
    if ch in LOW:
        return LOW.index(ch) if ch != " " else 0x20
    if ch == "⌂":
        return 0x7F
    return ch.encode("cp437")[0]


class Screen:
    def __init__(self, number, kind, chars, attrs, cursor):
        self.number, self.kind = number, kind
        self.chars, self.attrs = chars, attrs   # 25 lists of 80 bytes
        self.cursor = cursor                     # (column, row, visible)


def parse_log(text):
    """The screens of a screen log, read independently of the tool."""
    lines = text.split("\n")
    screens, i = [], 0
    while i + 52 < len(lines) and lines[i].startswith("=== screen "):
        m = re.fullmatch(r"=== screen (\d+) \((key|exit)\)", lines[i])
        chars = [[glyph_byte(c) for c in row] for row in lines[i + 1:i + 26]]
        assert lines[i + 26] == "--- attributes"
        attrs = [[int(row[k:k + 2], 16) for k in range(0, 160, 2)] for row in lines[i + 27:i + 52]]
        c = re.fullmatch(r"--- cursor (-?\d+),(-?\d+) (visible|hidden)", lines[i + 52])
        screens.append(Screen(int(m[1]), m[2], chars, attrs, (int(c[1]), int(c[2]), c[3] == "visible")))
        i += 53
    return screens


class Node:
    """An element; attribute names in lower case, as the HTML parser gives
    them. `text` is its own text; `parts` its text and children in order."""
    def __init__(self, tag, attrs):
        self.tag, self.attrs, self.text, self.children, self.parts = tag, dict(attrs), "", [], []

    def add(self, child):
        self.children.append(child)
        self.parts.append(child)

    def add_text(self, text):
        self.text += text
        self.parts.append(text)


class PageParser(html.parser.HTMLParser):
    """The page as a tree of Nodes (html.parser keeps no tree of its own)."""
    VOID = {"meta", "br", "img", "input", "link", "hr"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node("root", {})
        self.stack = [self.root]

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs)
        self.stack[-1].add(node)
        if tag not in self.VOID:
            self.stack.append(node)

    def handle_startendtag(self, tag, attrs):
        self.stack[-1].add(Node(tag, attrs))

    def handle_endtag(self, tag):
        for k in range(len(self.stack) - 1, 0, -1):
            if self.stack[k].tag == tag:
                del self.stack[k:]
                return

    def handle_data(self, data):
        self.stack[-1].add_text(data)


def walk(node):
    yield node
    for c in node.children:
        yield from walk(c)


def from_xml(element):
    """An ElementTree element as a Node, namespaces dropped."""
    node = Node(element.tag.split("}")[-1], {k.split("}")[-1].lower(): v for k, v in element.attrib.items()})
    node.add_text(element.text or "")
    for c in element:
        node.add(from_xml(c))
        node.parts.append(c.tail or "")
    return node


def text_of(node):
    return "".join(p if isinstance(p, str) else text_of(p) for p in node.parts)


def classes(node):
    return node.attrs.get("class", "").split()


def style_rules(text):
    """{class name: fill colour} of the rules .aXY / .fX in a style sheet."""
    rules = {}
    for selectors, body in re.findall(r"([^{}]+)\{([^{}]*)\}", text):
        fill = re.search(r"fill:(#[0-9A-Fa-f]{6})", body)
        if fill:
            for s in selectors.split(","):
                s = s.strip()
                if re.fullmatch(r"\.[af][0-9A-F]{1,2}", s):
                    rules[s[1:]] = fill[1].upper()
    return rules


def drawn_cells(svg, rules, patterns, symbols, test):
    """The cells an <svg> of a screen draws: (glyph bytes, attributes,
    foregrounds of the glyphs drawn, cursor)."""
    chars = [[None] * 80 for _ in range(25)]
    attrs = [[None] * 80 for _ in range(25)]
    fg = [[None] * 80 for _ in range(25)]
    cursor = None

    def cell_of(x, y):
        return int(float(x)) // W, int(float(y)) // H

    def put(col, row, byte, colour):
        test.assertIsNone(chars[row][col], f"cell {col},{row} drawn twice")
        chars[row][col], fg[row][col] = byte, colour

    for n in svg.children:
        cls = classes(n)
        if n.tag == "rect" and "cursor" in cls:
            col, row = cell_of(n.attrs["x"], n.attrs["y"])
            cursor = (col, row, True, rules[[c for c in cls if c.startswith("f")][0]])
        elif n.tag == "rect" and "cursor-hidden" in cls:
            cursor = (*cell_of(n.attrs["x"], n.attrs["y"]), False, None)
        elif n.tag == "rect" and "fill" in n.attrs:    # a shade
            m = re.fullmatch(r"url\(#p([0-9A-F]{2})([0-9A-F])\)", n.attrs["fill"])
            test.assertIsNotNone(m, n.attrs)
            col, row = cell_of(n.attrs["x"], n.attrs["y"])
            test.assertEqual(patterns[m[1] + m[2]], PALETTE[int(m[2], 16)])
            for k in range(int(n.attrs["width"]) // W):
                put(col + k, row, int(m[1], 16), int(m[2], 16))
        elif n.tag == "rect":                          # a background run
            col, row = cell_of(n.attrs["x"], n.attrs["y"])
            test.assertEqual(n.attrs["height"], "16")
            a = cls[0]
            test.assertRegex(a, r"^a[0-9A-F]{2}$")
            for k in range(int(n.attrs["width"]) // W):
                test.assertIsNone(attrs[row][col + k])
                attrs[row][col + k] = int(a[1:], 16)
            test.assertEqual(rules[a], PALETTE[int(a[1:], 16) >> 4], a)
        elif n.tag == "use":
            href = n.attrs.get("href") or n.attrs.get("xlink:href")
            test.assertRegex(href, r"^#g[0-9A-F]{2}$")
            test.assertIn(href[1:], symbols)
            col, row = cell_of(n.attrs["x"], n.attrs["y"])
            colour = int(cls[0][1:], 16)
            test.assertEqual(rules[cls[0]], PALETTE[colour])
            for k in range(int(n.attrs["width"]) // W):
                put(col + k, row, int(href[2:], 16), colour)
        elif n.tag == "text":
            colour = int(cls[0][1:], 16)
            test.assertEqual(rules[cls[0]], PALETTE[colour])
            x, row = float(n.attrs["x"]), int(n.attrs["y"]) // H
            if "c" in cls:                             # one glyph, centred
                test.assertEqual(len(n.text), 1)
                put(int(x) // W, row, glyph_byte(n.text), colour)
                continue
            test.assertEqual(x % W, 0)
            if len(n.text) > 1:
                test.assertEqual(int(n.attrs["textlength"]), len(n.text) * W)
            for k, ch in enumerate(n.text):
                if ch != " ":
                    put(int(x) // W + k, row, glyph_byte(ch), colour)
    for row in range(25):
        for col in range(80):
            if chars[row][col] is None:
                chars[row][col] = 0x20
    return chars, attrs, fg, cursor


def definitions(root):
    symbols = {n.attrs["id"] for n in walk(root) if n.tag == "symbol"}
    patterns = {}
    for n in walk(root):
        if n.tag == "pattern":
            patterns[n.attrs["id"][1:]] = [c for c in n.children if c.tag == "path"][0].attrs["fill"].upper()
    rules = {}
    for n in walk(root):
        if n.tag == "style":
            rules.update(style_rules(text_of(n)))
    return symbols, patterns, rules


def run(argv, env=None, stdin=None, cwd=None):
    full = {k: v for k, v in os.environ.items() if k in ("PATH", "HOME", "LANG", "TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    full.update(env or {})
    return subprocess.run(argv, env=full, cwd=cwd, stdin=stdin if stdin is not None else subprocess.DEVNULL,
                          capture_output=True, timeout=120)


def pack(*args):
    return run([os.path.join(BIN, "tarvenix-pack"), *args])


class PageTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tvx-screens-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def run_script(self, lines, keys):
        """Packs the script lines (code page 437 bytes) and runs them headless;
        the screen log's path."""
        os.makedirs(self.path("src"), exist_ok=True)
        os.makedirs(self.path("c"), exist_ok=True)
        os.makedirs(self.path("disk"), exist_ok=True)
        with open(self.path("src", "install.inf"), "wb") as f:
            f.write(b"".join(line + b"\r\n" for line in lines))
        with open(self.path("src", "product.toml"), "w") as f:
            f.write('[product]\nname = "Screens test"\n[script]\nfile = "install.inf"\n')
        built = pack("build", self.path("src", "product.toml"), "-o", self.path("disk", "INSTALL"))
        self.assertEqual(built.returncode, 0, built.stderr)
        log = self.path("screens.log")
        r = run([self.path("disk", "INSTALL")], {"TARVENIX_DISPLAY": "headless", "TARVENIX_KEYS": keys,
                                                "TARVENIX_DRIVES": "C=" + self.path("c"),
                                                "TARVENIX_SCREEN_LOG": log})
        self.assertEqual(r.returncode, 0, r.stderr)
        return log

    def check_page(self, page, screens, keys=None):
        """Every screen of the page against the log: glyphs, attributes,
        foregrounds, cursor, caption, and the key named beside it."""
        parser = PageParser()
        with open(page, encoding="utf-8") as f:
            parser.feed(f.read())
        symbols, patterns, rules = definitions(parser.root)
        shots = [n for n in walk(parser.root) if n.tag == "section" and "shot" in classes(n)]
        self.assertEqual(len(shots), len(screens))
        for index, (shot, s) in enumerate(zip(shots, screens), 1):
            with self.subTest(screen=index):
                self.assertEqual(shot.attrs["id"], f"s{index}")
                self.assertEqual(shot.attrs["data-number"], str(s.number))
                self.assertEqual(shot.attrs["data-kind"], s.kind)
                svg = [c for c in shot.children if c.tag == "svg"][0]
                self.check_svg(svg, s, rules, patterns, symbols)
                about = text_of([c for c in shot.children if c.tag == "div"][0])
                self.assertIn(f"Screen {s.number} ({s.kind})", about)
                col, row, visible = s.cursor
                self.assertIn(f"Cursor at column {col}, row {row}, {'visible' if visible else 'hidden'}.", about)
                if keys is not None:
                    pressed = [text_of(k) for p in walk(shot) if p.tag == "p" and "key" in classes(p)
                               for k in p.children if k.tag == "kbd"]
                    self.assertEqual(pressed, [keys[index - 1]] if keys[index - 1] else [])
        return shots

    def check_svg(self, svg, s, rules, patterns, symbols):
        chars, attrs, fg, cursor = drawn_cells(svg, rules, patterns, symbols, self)
        self.assertEqual(attrs, s.attrs)
        self.assertEqual(chars, [[0x20 if b == 0 else b for b in row] for row in s.chars])
        for row in range(25):
            for col in range(80):
                if fg[row][col] is not None:
                    self.assertEqual(fg[row][col], s.attrs[row][col] & 15, (col, row))
        col, row, visible = s.cursor
        if visible:
            self.assertEqual(cursor, (col, row, True, PALETTE[s.attrs[row][col] & 15]))
        else:
            self.assertEqual(cursor, (col, row, False, None))

    # A log holding every colour pair, the box glyphs, boxes with shadows, a
    # highlighted menu bar and a shaded background.
    def colourful_run(self, keys):
        lines = [b"SetShadows off", b"SetPopupBorderTo NONE"]
        for bg in range(16):
            for fg in range(16):
                lines += [b"TextBox %sOn%s @xy(%d,%d)" % (COLOURS[fg].encode(), COLOURS[bg].encode(), 1 + fg * 4, 2 + bg),
                          b"Xy", b"EndTextBox"]
        glyphs = bytes(range(0x21, 0x100))
        for k in range(3):
            lines += [b"GoToXY @xy(1,%d)" % (19 + k), b".L " + glyphs[k * 75:(k + 1) * 75]]
        lines += [b"GoToXY @xy(70,22)", b".T a&b<c>", b"PressAnyKey",
                  b"SetShadows on", b"SetPopupBorderTo DOUBLE",
                  b'TextBox WhiteOnRed @xy(50,3) UseHeader "Boxed"', b"In a double box", b"with a shadow", b"EndTextBox",
                  b"PopUp \"A pop-up with its shadow\"",
                  b"GetMenuChoice UseHeader \" Menu \"", b"First", b"Second", b"Third", b"EndGetMenuChoice",
                  b"SetBackgroundCharTo B1", b"SetMainBorderTo SINGLE", b"SetBottomLineTo \"The end\"",
                  b"GoToXY @xy(5,5)", b"PressAnyKey", b"EndScript"]
        return self.run_script(lines, keys)

    def test_every_cell_of_every_screen_matches_the_log(self):
        # ~Esc is dropped by the first wait, which takes x.
        keys = "~Esc x x Down Enter x"
        log = self.colourful_run(keys)
        with open(log, encoding="utf-8") as f:
            screens = parse_log(f.read())
        with open(self.path("keys.txt"), "w") as f:
            f.write(keys)
        self.assertEqual([s.kind for s in screens], ["key"] * 5 + ["exit"])
        # The log holds what the page must show.
        first = screens[0]
        self.assertEqual({a for row in first.attrs for a in row}, set(range(256)))
        self.assertTrue(set(range(0xB0, 0xE0)) <= {b for row in first.chars for b in row})
        self.assertTrue(any(a & 0x80 for row in first.attrs for a in row))
        r = pack("screens", log, "--keys", self.path("keys.txt"), "--svg", self.path("svg"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"")
        page = self.path("screens.html")
        self.assertEqual(r.stdout.decode().splitlines()[0], f"{page}: 6 screens")
        shots = self.check_page(page, screens, keys=["x", "x", "Down", "Enter", "x", None])
        dropped = [text_of(n) for n in walk(shots[0]) if n.tag == "p" and "dropped" in classes(n)]
        self.assertEqual(dropped, ["Typed ahead and dropped before the wait: ~Esc"])
        # The same screens as SVG files, one per screen.
        self.assertEqual(sorted(os.listdir(self.path("svg"))), [f"screen-{n:04d}.svg" for n in range(1, 7)])
        for s in screens:
            root = from_xml(ET.parse(self.path("svg", f"screen-{s.number:04d}.svg")).getroot())
            symbols, patterns, rules = definitions(root)
            self.check_svg(root, s, rules, patterns, symbols)

    def test_keys_from_the_settings_the_run_used(self):
        log = self.colourful_run("~Esc x x Down Enter x")
        with open(log, encoding="utf-8") as f:
            screens = parse_log(f.read())
        keys_file = self.path("keys.txt")
        with open(keys_file, "w") as f:
            f.write("x Down\nEnter x\n")
        # TARVENIX_KEYS, then the file, as the installer reads them; -o names the page.
        r = run([os.path.join(BIN, "tarvenix-pack"), "screens", log, "-o", self.path("out.html")],
                {"TARVENIX_KEYS": "~Esc x", "TARVENIX_KEYS_FILE": keys_file})
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.check_page(self.path("out.html"), screens, keys=["x", "x", "Down", "Enter", "x", None])
        # A script shorter than the run: the waits past its end say so.
        with open(keys_file, "w") as f:
            f.write("x x")
        r = pack("screens", log, "--keys", keys_file, "-o", self.path("short.html"))
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stderr, b"tarvenix-pack: warning: the key script has fewer keys than the log waits for\n")
        shots = self.check_page(self.path("short.html"), screens, keys=["x", "x", None, None, None, None])
        notes = [text_of(n) for n in walk(shots[2]) if n.tag == "p" and "key" in classes(n)]
        self.assertEqual(notes, ["The key script has no key left for this wait."])
        # A bad key script: one line, nothing written.
        r = pack("screens", log, "--keys", self.path("missing.txt"), "-o", self.path("none.html"))
        self.assertEqual((r.returncode, r.stderr.decode()),
                         (1, f"tarvenix-pack: --keys: cannot read {self.path('missing.txt')}\n"))
        self.assertFalse(os.path.exists(self.path("none.html")))

    def test_a_log_cut_short_or_not_a_log(self):
        log = self.colourful_run("x x Down Enter x")
        with open(log, encoding="utf-8") as f:
            text = f.read()
        screens = parse_log(text)
        lines = text.split("\n")
        cases = [
            # (kept lines, trailing text, the line named, its message)
            (53 * 2 + 40, "", 53 * 2 + 41, "the log is cut short: screen 3 ends at attribute row 14"),
            (53 * 2 + 10, lines[53 * 2 + 10][:30], 53 * 2 + 11, "the log is cut short: screen 3 ends at row 10"),
            (53 * 2 + 5, "short row\n", 53 * 2 + 6, "row 5 of screen 3 has 9 characters, not 80"),
            (53 * 2, "=== screen 3 (sideways)\n", 53 * 2 + 1,
             'expected "=== screen N (key|exit)" after screen 2'),
        ]
        for kept, tail, line, message in cases:
            with self.subTest(line=line):
                cut = self.path("cut.log")
                with open(cut, "w", encoding="utf-8") as f:
                    f.write("\n".join(lines[:kept]) + "\n" + tail)
                r = pack("screens", cut)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stderr.decode(), f"tarvenix-pack: {cut}:{line}: {message}\n")
                # The screens before the fault are drawn, and the page says where it stopped.
                shots = self.check_page(self.path("cut.html"), screens[:2])
                self.assertIn(f"The log stops at {cut}:{line}", open(self.path("cut.html"), encoding="utf-8").read())
        # Not a screen log: one line, no page.
        notlog = self.path("notes.txt")
        with open(notlog, "w") as f:
            f.write("Dear publisher,\n")
        r = pack("screens", notlog)
        self.assertEqual((r.returncode, r.stderr.decode()),
                         (2, f'tarvenix-pack: {notlog}:1: not a screen log: expected "=== screen N (key|exit)"\n'))
        self.assertFalse(os.path.exists(self.path("notes.html")))
        # A page named like its log would overwrite it: refused.
        r = pack("screens", log, "-o", log)
        self.assertEqual((r.returncode, r.stderr.decode()),
                         (1, f"tarvenix-pack: {log}: the page would overwrite the log\n"))
        with open(log, encoding="utf-8") as f:
            self.assertEqual(f.read(), text)

    def test_the_demo_writes_its_page(self):
        build = self.path("build")
        os.makedirs(os.path.join(build, "bin"))
        for program in ("tarvenix", "tarvenix-pack"):
            os.symlink(os.path.join(BIN, program), os.path.join(build, "bin", program))
        r = run(["bash", os.path.join(SOURCE, "scripts", "demo")], {"TARVENIX_BUILD_DIR": build})
        self.assertEqual(r.returncode, 0, r.stderr)
        page = os.path.join(build, "demo", "screens.html")
        self.assertIn(f"The screens as pictures, with the keys pressed, are in {page}\n", r.stdout.decode())
        with open(os.path.join(build, "demo", "screens.log"), encoding="utf-8") as f:
            screens = parse_log(f.read())
        self.assertGreater(len(screens), 10)
        with open(os.path.join(SOURCE, "demo", "keys.txt")) as f:
            words = f.read().split()
        # The demo's keys: named keys, and a quoted text typed one character at a time.
        keys = []
        for w in re.findall(r'"[^"]*"|\S+', " ".join(words)):
            keys += ["Space" if c == " " else c for c in w[1:-1]] if w.startswith('"') else [w]
        self.assertEqual(len(keys), sum(s.kind == "key" for s in screens))
        self.check_page(page, screens, keys=keys + [None])


if __name__ == "__main__":
    BIN, SOURCE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
