"""What the Python interoperability tests share: rasconv run under Wine
through the wrapper, and the tally of checks.  Their arguments:
RASCONV_EXE WINE_RUN."""
import os
import subprocess
import sys

RASCONV, WINE_RUN = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []
checks = [0]


def check(ok, what):
    checks[0] += 1
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run_rasconv(*args):
    """Exit status and the output lines (standard output and error joined
    by the wrapper), decoded as Latin-1."""
    r = subprocess.run(["sh", WINE_RUN, RASCONV] + list(args), capture_output=True)
    return r.returncode, r.stdout.decode("latin-1")


def finish():
    """Prints the tally; the exit status of the test."""
    print("%d checks, %d failed" % (checks[0], len(failures)))
    return 1 if failures else 0
