#!/usr/bin/env python3
"""Commit messages say what a change does, in the project's own words.

Every commit after the base the rule was first kept from (the history before
it stays as it was written) has a subject of one short line, names no branch
or work-tree label (a merge says what it brings, not which branch), and its
message cites no outside document's numbering.

    commit_messages_check.py SOURCE_DIR [BASE]   the check of the history
    commit_messages_check.py --self-test         the check against scratch
                                                 repositories with known faults

Exit codes: 0 every message keeps the rule, 1 some does not (or git failed),
77 not a git checkout, no git program, or a clone without the base (a shallow
one): CTest counts it skipped.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
# The last commit whose subject was written before the rule held.
DEFAULT_BASE = "ae349677711084043b9e6bcf79f9c1c4551eae81"
SUBJECT_LIMIT = 100

LABELS = [
    (re.compile(r"^Merge (remote-tracking )?branch\b"), "a merge named after its branch"),
    (re.compile(r"\b(?:work|wt)-[A-Za-z0-9][\w.-]*"), "a branch or work-tree label"),
]
CITATIONS = [
    (re.compile(r"\b(?:Part|Section) \d+\.\d+"), "a numbered outside section"),
    (re.compile(r"\b[Ii]ssue #?\d+"), "an issue number"),
]


def message_faults(subject, body):
    """Why the commit message (subject, body) breaks the rule: a list."""
    faults = []
    if len(subject) > SUBJECT_LIMIT:
        faults.append("subject of %d characters (at most %d; the detail goes in the body)"
                      % (len(subject), SUBJECT_LIMIT))
    for pattern, why in LABELS:
        if pattern.search(subject):
            faults.append("subject names %s" % why)
    for pattern, why in CITATIONS:
        if pattern.search(subject + "\n" + body):
            faults.append("message cites %s" % why)
    return faults


def run_git(top, *args):
    done = subprocess.run(["git", "-C", top] + list(args), capture_output=True)
    if done.returncode != 0:
        raise RuntimeError("git %s failed: %s" % (" ".join(args), done.stderr.decode("utf-8", "replace").strip()))
    return done.stdout


def check(top, base):
    if shutil.which("git") is None:
        print("SKIP: commit messages not checked: no git program found")
        return SKIP
    probe = subprocess.run(["git", "-C", top, "rev-parse", "--show-toplevel"], capture_output=True)
    if probe.returncode != 0 or os.path.realpath(os.fsdecode(probe.stdout.strip())) != os.path.realpath(top):
        print("SKIP: commit messages not checked: %s is not the top of a git checkout" % top)
        return SKIP
    known = subprocess.run(["git", "-C", top, "cat-file", "-e", base + "^{commit}"], capture_output=True)
    if known.returncode != 0:
        print("SKIP: commit messages not checked: the base %s is not in this clone's history" % base[:12])
        return SKIP
    # Each record: hash NUL subject NUL body NUL, records split by RS.
    log = run_git(top, "log", "--format=%H%x00%s%x00%b%x1e", base + "..HEAD").decode("utf-8", "replace")
    records = [r.strip("\n") for r in log.split("\x1e") if r.strip("\n")]
    bad = 0
    for record in records:
        commit, subject, body = (record.split("\x00") + ["", ""])[:3]
        for fault in message_faults(subject, body):
            print("commit %s: %s: %s" % (commit[:12], fault, subject[:80]))
            bad += 1
    if bad:
        print("%d faults in %d commit messages after %s; amend them before they land"
              % (bad, len(records), base[:12]))
        return 1
    print("%d commit messages after %s keep the rule" % (len(records), base[:12]))
    return 0


def self_test():
    """The check flags each kind of fault in a scratch history, passes a
    clean one, and skips a clone that lacks the base."""
    if shutil.which("git") is None:
        print("SKIP: self-test needs a git program")
        return SKIP
    env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", HOME=tempfile.gettempdir(),
               GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.invalid",
               GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.invalid")
    cases = [
        ("clean messages", ["Saves: write through a link", "Menu: rows keep their help\n\nThe detail, Part of it."], 0),
        ("a long subject", ["x" * (SUBJECT_LIMIT + 1)], 1),
        ("a subject at the limit", ["y" * SUBJECT_LIMIT], 0),
        ("a branch merge", ["Merge branch 'feature'"], 1),
        ("a work-tree label", ["Land work-142 into main"], 1),
        ("a numbered section", ["Fix the pump\n\nAs Section 5.3 of the manual says."], 1),
        ("an issue number", ["Close issue 140"], 1),
    ]
    failures = []
    for name, messages, want in cases:
        with tempfile.TemporaryDirectory() as scratch:
            top = os.path.join(scratch, "repo")
            subprocess.run(["git", "init", "-q", top], check=True, env=env)
            subprocess.run(["git", "-C", top, "commit", "-q", "--allow-empty", "-m", "base"], check=True, env=env)
            base = subprocess.run(["git", "-C", top, "rev-parse", "HEAD"], check=True, env=env,
                                  capture_output=True).stdout.decode().strip()
            for m in messages:
                subprocess.run(["git", "-C", top, "commit", "-q", "--allow-empty", "--cleanup=verbatim", "-m", m],
                               check=True, env=env)
            got = check(top, base)
            if got != want:
                failures.append("%s: exit %d, wanted %d" % (name, got, want))
            missing = check(top, "0" * 40)
            if missing != SKIP:
                failures.append("%s, base not in the history: exit %d, wanted %d" % (name, missing, SKIP))
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) not in (2, 3):
        print(__doc__)
        return 2
    try:
        return check(argv[1], argv[2] if len(argv) == 3 else DEFAULT_BASE)
    except RuntimeError as e:
        print(e)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
