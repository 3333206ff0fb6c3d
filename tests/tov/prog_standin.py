"""Stand-in for a compressor or archiver, steered by the environment.

  STANDIN_COPY=1      copy standard input to standard output first
  STANDIN_ARGS=FILE   write the arguments to FILE, one per line, as hex
  STANDIN_EXIT=N      the exit code (default 0)
"""
import os
import sys

if os.environ.get('STANDIN_COPY') == '1':
    sys.stdout.buffer.write(sys.stdin.buffer.read())
    sys.stdout.flush()
args_file = os.environ.get('STANDIN_ARGS')
if args_file:
    with open(args_file, 'w') as f:
        for a in sys.argv[1:]:
            f.write(a.encode().hex() + '\n')
sys.exit(int(os.environ.get('STANDIN_EXIT', '0')))
