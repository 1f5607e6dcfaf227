"""Memory shortfalls: under address-space limits swept from too little to
enough, a Transform raises MemoryError (the C++ objects' std::bad_alloc) and
the process lives on; the next limit is tried in the same interpreter."""

import os
import subprocess
import sys

# Run in a child: for each limit, what the interpreter uses now plus `extra`
# bytes, make a Transform and run a forward transform, up to the first limit
# that suffices; print how many limits ended in MemoryError.
SWEEP = """
import resource
import numpy as np
import sphercoef

def used():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[0]) * resource.getpagesize()

bw = 128
samples = np.ones((2 * bw, 2 * bw), dtype=complex)
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
shortfalls = 0
for extra in range(1 << 20, 16 << 20, 64 << 10):
    resource.setrlimit(resource.RLIMIT_AS, (used() + extra, hard))
    try:
        t = sphercoef.Transform(bw)
        t.forward(samples)
        break
    except MemoryError:
        shortfalls += 1
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
        t = None
else:
    raise SystemExit("no limit sufficed")
print(shortfalls)
"""


def test_shortfalls_raise_memory_error_and_never_abort():
    child = subprocess.run([sys.executable, "-c", SWEEP], env=dict(os.environ),
                           capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, f"ended with {child.returncode}: {child.stderr[-2000:]}"
    assert int(child.stdout) > 0, "no limit was too small: the sweep showed no shortfall"
