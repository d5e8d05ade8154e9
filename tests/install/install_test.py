#!/usr/bin/env python3
"""`make install PREFIX=DIR` as a user has it: CMake's install of BUILD into a prefix of its own,
then the installed mardel run from another folder with only the prefix on the PATH.

  install_test.py CMAKE BUILD
"""
import os
import subprocess
import sys
import tempfile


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
    print("\n".join(failures) or "installed mardel finds its plug-in and sample")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
