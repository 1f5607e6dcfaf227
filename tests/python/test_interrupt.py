"""Ctrl-C during a long transform: KeyboardInterrupt arrives within half a
second of the signal, not when the call would have ended, and the Transform
then gives the results it gave before, to the bit.  A signal handler that
calls the Transform it interrupts is refused, where it would wait for
itself."""

import os
import subprocess
import sys

# Run in a child, which sends itself SIGINT 0.2 s into an inverse transform
# of a second or so (bw 2048, every order naive, one thread), then SIGUSR1,
# whose handler calls the same Transform, then runs the transform again;
# prints how long KeyboardInterrupt took to arrive and how long the whole
# transform takes.
CHILD = """
import os, signal, threading, time
import numpy as np
import sphercoef

bw = 2048
t = sphercoef.Transform(bw, cutoff=0)
coefs = np.ones(bw * bw, dtype=complex)
expected = t.inverse(coefs)
sent = []

def interrupt(signal_number):
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal_number)

threading.Timer(0.2, interrupt, (signal.SIGINT,)).start()
started = time.monotonic()
try:
    t.inverse(coefs)
except KeyboardInterrupt:
    delay = time.monotonic() - sent[0]
else:
    raise SystemExit(f"the call ended after {time.monotonic() - started:.2f} s, "
                     "before the signal")

signal.signal(signal.SIGUSR1, lambda number, frame: t.bytes)
threading.Timer(0.2, interrupt, (signal.SIGUSR1,)).start()
try:
    t.inverse(coefs)
except RuntimeError as error:
    assert "called again while it computes" in str(error), error
else:
    raise SystemExit("a handler's call of the same Transform was not refused")
started = time.monotonic()
assert np.array_equal(t.inverse(coefs), expected), "the next call differs"
print(delay, time.monotonic() - started)
"""


def test_signals_during_a_long_transform_stop_it_at_once_and_leave_it_usable():
    child = subprocess.run([sys.executable, "-c", CHILD], env=dict(os.environ),
                           capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, f"ended with {child.returncode}: {child.stderr[-2000:]}"
    delay, whole = map(float, child.stdout.split())
    # Within half a second, and well before the transform would have ended.
    assert delay < min(0.5, whole / 4), (
        f"KeyboardInterrupt came {delay:.2f} s after the signal, in a transform of {whole:.2f} s")
