#!/usr/bin/env python3
"""`make install PREFIX=DIR` as a user has it: CMake's install of BUILD into a prefix of its own,
then the installed mardel run from another folder with only the prefix on the PATH, its man page
rendered and its bash completion asked.

  install_test.py CMAKE BUILD
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

# The bash completion: a command line typed up to the TAB (the word being completed last, split at
# "=" as readline splits it), the completions that must be offered, and whether they are all.
COMPLETIONS = [
    (["mardel", ""], {"lookup", "check", "cache", "info", "doctor", "demo", "serve"}, False),
    (["mardel", "lo"], {"lookup"}, True),
    (["mardel", "--v"], {"--version"}, True),
    (["mardel", "lookup", "--fo"], {"--format"}, True),
    (["mardel", "doctor", "--"], {"--store", "--ini", "--data-dir", "--format", "--help"}, False),
    (["mardel", "lookup", "--format", ""], {"table", "json", "csv", "csl-json"}, False),
    (["mardel", "lookup", "--format", "=", "cs"], {"csv", "csl-json"}, True),
    (["mardel", "check", "--format", "j"], {"json"}, True),
    # A flag takes no value: the word after it is an option again.
    (["mardel", "lookup", "--refresh", "--fo"], {"--format"}, True),
    # A value without a list of its own: none here (readline then completes a file name).
    (["mardel", "lookup", "--store", ""], set(), True),
    (["mardel", "serve", "--port", ""], set(), True),
    # The argument's values, until it has been given; an option's value is no argument.
    (["mardel", "cache", ""], {"stats", "clear"}, True),
    (["mardel", "cache", "--data-dir", "d", "c"], {"clear"}, True),
    (["mardel", "cache", "stats", ""], set(), True),
    (["mardel", "nosuch", "--"], set(), True),
]


def completion_failures(completion, env):
    failures = []
    for words, expected, exact in COMPLETIONS:
        script = (f"source {shlex.quote(completion)} && complete -p mardel >/dev/null || exit 3\n"
                  f"COMP_WORDS=({' '.join(shlex.quote(word) for word in words)}) COMP_CWORD={len(words) - 1}\n"
                  'COMP_LINE="${COMP_WORDS[*]}" COMP_POINT=${#COMP_LINE}\n'
                  '_mardel mardel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"\n'
                  'printf "%s\\n" "${COMPREPLY[@]}"\n')
        run = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], capture_output=True, text=True,
                             env=env, cwd="/", timeout=60)
        offered = set(run.stdout.split())
        if run.returncode != 0 or run.stderr or not (offered == expected if exact else expected <= offered):
            failures.append(f"completion of {' '.join(words)!r}: offered {sorted(offered)}, expected "
                            f"{'exactly ' if exact else ''}{sorted(expected)} (exit {run.returncode}) {run.stderr}")
    return failures


def man_failures(page, mardel):
    """The page renders without a warning, and lists every command and option the program's help
    lists."""
    failures = []
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    rendered = subprocess.run(["man", "-l", page], capture_output=True, text=True, env=env, timeout=60)
    groff = subprocess.run(["groff", "-ww", "-man", "-Tutf8", page], capture_output=True, text=True, timeout=60)
    for name, run in (("man -l", rendered), ("groff -ww", groff)):
        if run.returncode != 0 or run.stderr or not run.stdout:
            failures.append(f"{name} {page}: exit {run.returncode}: {run.stderr}")
    # The rendered page without the overstrikes that mark bold and underlined text.
    text = re.sub(r".\x08", "", rendered.stdout)
    help_text = mardel("--help").stdout
    commands = re.findall(r"^  ([a-z]\S*)", help_text.split("Subcommands:")[-1], re.M)
    if not commands or not text.startswith("MARDEL(1)"):
        failures.append(f"man page or commands missing: {commands}: {text[:200]}")
    # Each command's sub-section, up to the next sub-section or section.
    sections = dict(re.findall(r"^   (\S+):\n(.*?)(?=^ {0,3}\S)", text, re.M | re.S))
    for command in commands:
        options = re.findall(r"^  (?:-\w,)?(--[a-z][\w-]*)", mardel(command, "--help").stdout, re.M)
        section = sections.get(command)
        missing = [option for option in options if option != "--help" and f"\n       {option}" not in f"\n{section}"]
        if section is None or missing:
            failures.append(f"the man page lacks {command} {' '.join(missing)}")
    return failures


def main(cmake, build):
    failures = []
    with tempfile.TemporaryDirectory(prefix="install-", dir=build) as prefix:
        run = subprocess.run([cmake, "--install", build, "--prefix", prefix], capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"cmake --install exited {run.returncode}: {run.stderr}")
        env = dict(os.environ, PATH=os.path.join(prefix, "bin") + os.pathsep + "/usr/bin:/bin")
        env.pop("TARVO_STORE_URL", None)

        def mardel(*args):
            return subprocess.run(["mardel", *args], capture_output=True, text=True, env=env, cwd="/", timeout=300)

        plugin = os.path.join(prefix, "bin", "libtarvo.so")
        info = mardel("info")
        if info.returncode != 0 or f"Plug-in:   {plugin}\n" not in info.stdout:
            failures.append(f"mardel info does not load {plugin}: {info.stdout}{info.stderr}")
        if not os.path.isdir(os.path.join(prefix, "share", "tarvo", "sample", "store")):
            failures.append("no sample store in share/tarvo/sample")
        demo = mardel("demo")
        if demo.returncode != 0 or "found 10 of 10" not in demo.stdout:
            failures.append(f"mardel demo: exit {demo.returncode}: {demo.stdout[-300:]}{demo.stderr}")
        check = mardel("check", "978-4-86120-331-2")
        if check.returncode != 0:
            failures.append(f"mardel check: exit {check.returncode}: {check.stdout}{check.stderr}")

        page = os.path.join(prefix, "share", "man", "man1", "mardel.1")
        completion = os.path.join(prefix, "share", "bash-completion", "completions", "mardel")
        for path, check_installed in ((page, lambda: man_failures(page, mardel)),
                                      (completion, lambda: completion_failures(completion, env))):
            failures += check_installed() if os.path.isfile(path) else [f"not installed: {path}"]
    print("\n".join(failures) or "installed mardel finds its plug-in and sample; its man page and completion work")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
