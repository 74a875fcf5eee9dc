"""Loading: the LoROM image and the range configuration files (CONFIG.md).

Every fault of the outside input is a ConfigError or a load_image message
naming the file, so the run stops before anything is traced.
"""

import hashlib
import os
import tomllib

from .decode import hx

VARIANTS = ("M0X0", "M0X1", "M1X0", "M1X1")  # index (M << 1) | X
TREE_BANKS = (0x00, 0x01, 0x08, 0x0D, 0x0E)


class ConfigError(Exception):
    pass


def load_image(path, expect_size=None):
    """(bytes, None) or (None, message) for the image file at path."""
    try:
        with open(path, "rb") as fh:
            data = fh.read()
    except OSError as e:
        return None, "cannot read %s: %s" % (path, e.strerror)
    if len(data) % 0x8000 == 0x200:
        # A 512-byte copier header: dropped, as the program's ROM loader
        # drops it, so the module's digest and size are the bare image's.
        data = data[0x200:]
    if len(data) == 0 or len(data) % 0x8000 != 0 or len(data) > 0x400000:
        return None, "%s is no LoROM image (size %d)" % (path, len(data))
    if expect_size is not None and len(data) != expect_size:
        return None, "%s has %d bytes, expected %d" % (path, len(data), expect_size)
    return data, None


class Image:
    def __init__(self, data):
        self.data = data
        self.sha256 = hashlib.sha256(data).digest()

    def offset(self, addr24):
        bank, addr = (addr24 >> 16) & 0xFF, addr24 & 0xFFFF
        if addr < 0x8000 or (bank & 0x7F) >= 0x7E:
            return None
        off = (bank & 0x7F) * 0x8000 + (addr - 0x8000)
        return off if off < len(self.data) else None

    def byte(self, addr24):
        off = self.offset(addr24)
        return None if off is None else self.data[off]

    def bytes(self, addr24, n):
        out = []
        for i in range(n):
            b = self.byte((addr24 & 0xFF0000) | ((addr24 + i) & 0xFFFF))
            if b is None:
                return None
            out.append(b)
        return out


class Entry:
    def __init__(self, d, path):
        def req(key, kind):
            if key not in d:
                raise ConfigError("%s: entry without '%s'" % (path, key))
            if not isinstance(d[key], kind):
                raise ConfigError("%s: entry key '%s' has the wrong type" % (path, key))
            return d[key]
        known = {"addr", "prefix", "variants", "shared", "inline", "sched_yield", "interrupt",
                 "alias", "follow", "outside", "unresolved", "jump_table", "cycles",
                 "untracked_plp", "reread", "groups", "starts", "overlap", "through"}
        for k in d:
            if k not in known:
                raise ConfigError("%s: unknown entry key '%s'" % (path, k))
        self.path = path
        self.addr = req("addr", int)
        if not 0 <= self.addr <= 0xFFFFFF:
            raise ConfigError("%s: entry address out of range" % path)
        self.bank = self.addr >> 16
        where = "%s: entry %s" % (path, hx(self.addr))
        self.prefix = req("prefix", str)
        if self.prefix not in ("fn", "bank"):
            raise ConfigError("%s: prefix must be \"fn\" or \"bank\"" % where)
        self.variants = req("variants", list)
        for v in self.variants:
            if v not in VARIANTS:
                raise ConfigError("%s: unknown variant '%s'" % (where, v))
        if len(set(self.variants)) != len(self.variants):
            raise ConfigError("%s: a variant is listed twice" % where)
        for key in ("shared", "inline", "jump_table", "cycles", "reread"):
            if not isinstance(d.get(key, []), list):
                raise ConfigError("%s: '%s' must be a list" % (where, key))
        for key in ("sched_yield", "interrupt", "alias"):
            if key in d and not isinstance(d[key], bool):
                raise ConfigError("%s: '%s' must be true or false" % (where, key))
        self.shared = d.get("shared", [])
        seen = set()
        for g in self.shared:
            if not isinstance(g, list) or len(g) < 2:
                raise ConfigError("%s: a shared group needs two or more variants" % where)
            for v in g:
                if not isinstance(v, str) or v not in self.variants:
                    raise ConfigError("%s: shared variant '%s' is not compiled" % (where, v))
                if v in seen:
                    raise ConfigError("%s: variant '%s' is in two shared groups" % (where, v))
                seen.add(v)
        self.inline = d.get("inline", [])
        for v in self.inline:
            if v not in VARIANTS:
                raise ConfigError("%s: unknown inline variant '%s'" % (where, v))
        for v in self.inline:
            if v not in self.variants:
                raise ConfigError("%s: inline variant '%s' is not compiled" % (where, v))
        for v in self.inline:
            if v in seen:
                raise ConfigError("%s: variant '%s' is inline and shared" % (where, v))
        self.sched_yield = bool(d.get("sched_yield", False))
        self.interrupt = bool(d.get("interrupt", False))
        self.alias = bool(d.get("alias", True))
        if not self.alias and self.variants:
            raise ConfigError("%s: only an interpreter-only entry may go without alias" % where)
        self.follow = set(self._addrs(d, "follow", where))
        self.outside = set(self._addrs(d, "outside", where))
        # JMP instructions into an entry that a conditional branch reaches:
        # the branch goes straight to the tail call, paying the jump's cycles.
        self.through = set(self._addrs(d, "through", where))
        self.unresolved = set(self._addrs(d, "unresolved", where))
        self.untracked_plp = set(self._addrs(d, "untracked_plp", where))
        # The block starts the routine tables give, when they give them all.
        # An item is an address (a group on every path that reaches it) or
        # { addr, m } / { addr, m, x } for the paths with those widths only.
        self.groups, self.group_flags = None, {}
        if "groups" in d:
            items = d["groups"] if isinstance(d["groups"], list) else None
            if items is None:
                raise ConfigError("%s: 'groups' must be a list" % where)
            self.groups = set()
            for t in items:
                if isinstance(t, int) and 0 <= t <= 0xFFFFFF:
                    self.groups.add(t)
                elif (isinstance(t, dict) and "addr" in t and "m" in t and set(t) <= {"addr", "m", "x"}
                      and isinstance(t["addr"], int) and 0 <= t["addr"] <= 0xFFFFFF
                      and t["m"] in (0, 1) and t.get("x", 0) in (0, 1) and t["addr"] not in self.group_flags):
                    self.groups.add(t["addr"])
                    self.group_flags[t["addr"]] = (t["m"], t.get("x"))
                else:
                    raise ConfigError("%s: a 'groups' item is a 24-bit address or { addr, m } or "
                                      "{ addr, m, x }, each address once" % where)
        # Block starts the routine tables give where two paths join: an
        # address (every body), or { addr, variants } for those variants'
        # bodies only, where one variant's trace joins paths another's keeps
        # in one line.
        self.starts = {}
        for t in d.get("starts", []):
            if isinstance(t, int) and 0 <= t <= 0xFFFFFF:
                self.starts[t] = None
            elif (isinstance(t, dict) and set(t) == {"addr", "variants"}
                  and isinstance(t["addr"], int) and 0 <= t["addr"] <= 0xFFFFFF
                  and isinstance(t["variants"], list) and t["variants"]
                  and all(v in self.variants for v in t["variants"])):
                self.starts[t["addr"]] = set(t["variants"])
            else:
                raise ConfigError("%s: a 'starts' item is a 24-bit address or { addr, variants } "
                                  "with variants of the entry" % where)
        # Instruction starts of this entry's code that lie, on purpose, inside
        # another traced instruction (code that jumps into an operand).
        self.overlap = set(self._addrs(d, "overlap", where))
        self.jump_tables = self._keyed(d, "jump_table", ("site", "count"), 1, 0x8000, where,
                                       "a jump table needs exactly 'site' and 'count'",
                                       "jump table count out of range")
        self.reread = {}
        for t in d.get("reread", []):
            if (not isinstance(t, dict) or set(t) != {"call", "m", "x"}
                    or not all(isinstance(t[k], int) for k in t)
                    or not 0 <= t["call"] <= 0xFFFFFF or t["m"] not in (0, 1) or t["x"] not in (0, 1)):
                raise ConfigError("%s: a reread item is { call = 24-bit address, m = 0|1, x = 0|1 }"
                                  % where)
            self.reread[t["call"]] = (t["m"], t["x"])
        self.cycles = self._keyed(d, "cycles", ("block", "n"), 0, 100000, where,
                                  "a cycles item needs exactly 'block' and 'n'", "cycles out of range")

    @staticmethod
    def _keyed(d, key, names, lo, hi, where, shape_error, range_error):
        """{first: second} of a list of tables of exactly the two integers
        names, the second within lo..hi."""
        out = {}
        first, second = names
        for t in d.get(key, []):
            if not isinstance(t, dict) or set(t) != set(names) or \
                    not all(isinstance(t[k], int) for k in t):
                raise ConfigError("%s: %s" % (where, shape_error))
            if not lo <= t[second] <= hi:
                raise ConfigError("%s: %s" % (where, range_error))
            out[t[first]] = t[second]
        return out

    @staticmethod
    def _addrs(d, key, where):
        v = d.get(key, [])
        if not isinstance(v, list) or not all(isinstance(a, int) and 0 <= a <= 0xFFFFFF for a in v):
            raise ConfigError("%s: '%s' must be a list of 24-bit addresses" % (where, key))
        return v

    def base(self):
        return "%s_%02X_%04X" % (self.prefix, self.bank, self.addr & 0xFFFF)

    def wrapper(self, v):
        return "%s_%s" % (self.base(), v)

    def body_groups(self):
        """Lists of variants that run one body (first member traced)."""
        groups, done = [], set()
        for v in self.variants:
            if v in done:
                continue
            g = next((g for g in self.shared if v in g), [v])
            g = [u for u in self.variants if u in g]
            groups.append(g)
            done.update(g)
        return groups


class SharedTail(Entry):
    """Code that several bodies run on into, emitted once as a routine of
    the reaching body's frame: a body that jumps, branches or falls through
    to addr with the tail's widths and no pending PHP calls it instead of
    holding its own copy. It has no row, wrapper or alias of its own."""

    def __init__(self, d, path):
        known = {"addr", "variant", "jump_table", "cycles", "outside", "unresolved", "starts"}
        if not isinstance(d, dict):
            raise ConfigError("%s: a shared tail is a table" % path)
        for k in d:
            if k not in known:
                raise ConfigError("%s: unknown shared tail key '%s'" % (path, k))
        v = d.get("variant")
        if not isinstance(v, str) or v not in VARIANTS:
            raise ConfigError("%s: a shared tail needs a 'variant' of %s" % (path, " ".join(VARIANTS)))
        e = {k: d[k] for k in d if k != "variant"}
        e.update(prefix="fn", variants=[v])
        super().__init__(e, path)
        self.variant = v
        self.m, self.x = (1 if v[1] == "1" else 0), (1 if v[3] == "1" else 0)

    def base(self):
        return "tail_%02X_%04X" % (self.bank, self.addr & 0xFFFF)


class Config:
    def __init__(self, directory):
        self.entries = {}
        # Code that several bodies share: addr -> SharedTail.
        self.shared_tails = {}
        self.external = {}
        self.files = []
        self.named = []  # (path, addr)
        # Callees that return with other register widths than they were
        # called with: addr -> (m or None, x or None, path).
        self.exit_flags = {}
        self.texts = []
        if not os.path.isdir(directory):
            raise ConfigError("configuration directory %s does not exist" % directory)
        for name in sorted(os.listdir(directory)):
            if not name.endswith(".toml"):
                continue
            path = os.path.join(directory, name)
            with open(path, "rb") as fh:
                raw = fh.read()
            self.texts.append(raw)
            try:
                d = tomllib.loads(raw.decode("utf-8"))
            except (tomllib.TOMLDecodeError, UnicodeDecodeError) as e:
                raise ConfigError("%s: %s" % (path, e))
            self._load(d, path)
        # A range lists the entries of ranges not configured yet as external;
        # once such a range is configured its entry wins, so ranges can be
        # added in any order without editing the files that call into them.
        for a in [a for a in self.external if a in self.entries]:
            del self.external[a]
        for a, t in self.shared_tails.items():
            if a in self.entries or a in self.external:
                raise ConfigError("%s: shared tail %s is an entry" % (t.path, hx(a)))

    def _load(self, d, path):
        for k in d:
            if k not in ("bank", "start", "end", "named", "external", "entry", "exit_flags",
                         "shared_tail"):
                raise ConfigError("%s: unknown key '%s'" % (path, k))
        for k in ("bank", "start", "end"):
            if not isinstance(d.get(k), int):
                raise ConfigError("%s: '%s' is required" % (path, k))
        bank, start, end = d["bank"], d["start"], d["end"]
        if bank not in TREE_BANKS:
            raise ConfigError("%s: bank $%02X is not a bank of the tree" % (path, bank))
        if not 0x8000 <= start <= end <= 0xFFFF:
            raise ConfigError("%s: range $%04X-$%04X is not inside ROM" % (path, start, end))
        names = set()
        for ed in d.get("entry", []):
            e = Entry(ed, path)
            if e.bank != bank or not start <= (e.addr & 0xFFFF) <= end:
                raise ConfigError("%s: entry %s lies outside the range" % (path, hx(e.addr)))
            if e.addr in self.entries:
                raise ConfigError("%s: entry %s is configured twice" % (path, hx(e.addr)))
            self.entries[e.addr] = e
        tails = d.get("shared_tail", [])
        if not isinstance(tails, list):
            raise ConfigError("%s: 'shared_tail' must be a list of tables" % path)
        for td in tails:
            t = SharedTail(td, path)
            if t.bank != bank or not start <= (t.addr & 0xFFFF) <= end:
                raise ConfigError("%s: shared tail %s lies outside the range" % (path, hx(t.addr)))
            if t.addr in self.shared_tails:
                raise ConfigError("%s: shared tail %s is configured twice" % (path, hx(t.addr)))
            self.shared_tails[t.addr] = t
        for a in Entry._addrs(d, "external", path):
            self.external[a] = path
        for a in Entry._addrs(d, "named", path):
            self.named.append((path, a))
        self._load_exit_flags(d.get("exit_flags", []), path)
        self.files.append(path)
        del names

    def _load_exit_flags(self, items, path):
        if not isinstance(items, list):
            raise ConfigError("%s: 'exit_flags' must be a list of tables" % path)
        for t in items:
            if (not isinstance(t, dict) or set(t) - {"addr", "m", "x"}
                    or not isinstance(t.get("addr"), int) or not 0 <= t["addr"] <= 0xFFFFFF
                    or not ("m" in t or "x" in t)
                    or any(k in t and t[k] not in (0, 1) for k in ("m", "x"))):
                raise ConfigError("%s: an 'exit_flags' item is { addr = 24-bit address, m = 0|1, "
                                  "x = 0|1 } with m, x or both" % path)
            flags = (t.get("m"), t.get("x"))
            old = self.exit_flags.get(t["addr"])
            if old is not None and old[:2] != flags:
                raise ConfigError("%s: exit flags of %s differ from those in %s"
                                  % (path, hx(t["addr"]), old[2]))
            self.exit_flags[t["addr"]] = flags + (path,)

    def flags_after_call(self, target, m, x):
        """The tracked (m, x) at the return point of a call to target."""
        f = self.exit_flags.get(target)
        if f is None:
            return m, x
        return (m if f[0] is None else f[0]), (x if f[1] is None else f[1])
