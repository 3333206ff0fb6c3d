# A child program for the tests of the process runner: writes its arguments
# (without the program's own name) to $PROBE_OUT, one line each, as the
# hexadecimal of their bytes.
import os
import sys

with open(os.environ["PROBE_OUT"], "w") as f:
    for arg in sys.argv[1:]:
        f.write(os.fsencode(arg).hex() + "\n")
