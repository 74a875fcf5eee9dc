#!/usr/bin/env python3
"""Every path the repository tracks is printable UTF-8.

A tracked name with a control byte or bytes that are not UTF-8 breaks
`git ls-files | tar -T -`, and a checkout fails on file systems that refuse
such names. The check reads `git ls-files -z` of the source tree and names
each bad path (escaped, with its reason).

    tracked_paths_check.py SOURCE_DIR     the check of the tree
    tracked_paths_check.py --self-test    the check against a scratch
                                          repository with known bad names

Exit codes: 0 every path is printable UTF-8, 1 some path is not (or git
failed), 77 not a git checkout or no git program (CTest counts it skipped).
"""

import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def path_fault(raw):
    """Why the tracked path `raw` (bytes) is not printable UTF-8, or None."""
    for i, byte in enumerate(raw):
        if byte < 0x20 or byte == 0x7F:
            return "control byte 0x%02x at byte %d" % (byte, i)
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        return "not UTF-8 (byte 0x%02x at %d)" % (raw[e.start], e.start)
    for i, ch in enumerate(text):
        code = ord(ch)
        # The C1 controls (the C0 ones and DEL were bytes above).
        if 0x80 <= code <= 0x9F:
            return "control character U+%04X at character %d" % (code, i)
    return None


def tracked_paths(top):
    """The tracked paths of the checkout at `top` as bytes, or a reason to skip."""
    git = shutil.which("git")
    if git is None:
        return None, "no git program found"
    probe = subprocess.run([git, "-C", top, "rev-parse", "--show-toplevel"], capture_output=True)
    if probe.returncode != 0:
        said = probe.stderr.decode("utf-8", "replace").strip().splitlines()
        return None, "%s is not a git checkout (git: %s)" % (top, said[0] if said else "no answer")
    found = os.fsdecode(probe.stdout.rstrip(b"\n"))
    if os.path.realpath(found) != os.path.realpath(top):
        # A copy of the sources unpacked inside some other repository.
        return None, "%s is not the top of a git checkout (that is %s)" % (top, found)
    listed = subprocess.run([git, "-C", top, "ls-files", "-z"], capture_output=True)
    if listed.returncode != 0:
        raise RuntimeError("git ls-files failed: " + listed.stderr.decode("utf-8", "replace"))
    return [p for p in listed.stdout.split(b"\0") if p], None


def check(top):
    paths, skip = tracked_paths(top)
    if skip:
        print("SKIP: tracked paths not checked: " + skip)
        return SKIP
    bad = [(p, path_fault(p)) for p in paths]
    bad = [(p, why) for p, why in bad if why]
    for p, why in bad:
        print("tracked path %s: %s" % (ascii(p)[1:], why))
    if bad:
        print("%d of %d tracked paths are not printable UTF-8; remove them with `git rm --cached`"
              % (len(bad), len(paths)))
        return 1
    print("%d tracked paths, all printable UTF-8" % len(paths))
    return 0


def self_test():
    """The check flags each kind of bad name in a scratch repository and
    passes a clean one; outside a checkout it skips."""
    if shutil.which("git") is None:
        print("SKIP: self-test needs a git program")
        return SKIP
    failures = []
    cases = [
        ("a clean tree", [b"README.md", "caf\u00e9/\u65e5\u672c.txt".encode("utf-8"), b"with space.txt"], 0),
        ("a control byte", [b"ok.txt", b"bad\x01name"], 1),
        ("a tab", [b"tab\there"], 1),
        ("an escape", [b"esc\x1b[0m"], 1),
        ("a newline", [b"new\nline"], 1),
        ("bytes that are not UTF-8", [b"latin\xe9.txt"], 1),
        ("a C1 control in UTF-8", ["c1\u0085".encode("utf-8")], 1),
    ]
    env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", HOME=tempfile.gettempdir())
    for name, files, want in cases:
        with tempfile.TemporaryDirectory() as scratch:
            top = os.path.join(scratch, "repo")
            os.mkdir(top)
            subprocess.run(["git", "init", "-q", top], check=True, env=env)
            for f in files:
                full = os.path.join(os.fsencode(top), f)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                open(full, "wb").close()
            subprocess.run(["git", "-C", top, "add", "--", "."], check=True, env=env)
            got = check(top)
            if got != want:
                failures.append("%s: exit %d, wanted %d" % (name, got, want))
    with tempfile.TemporaryDirectory() as scratch:
        got = check(scratch)
        if got != SKIP:
            failures.append("outside a checkout: exit %d, wanted %d" % (got, SKIP))
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    try:
        return check(argv[1])
    except RuntimeError as e:
        print(e)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
