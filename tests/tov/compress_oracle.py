#!/usr/bin/env python3
"""Independent reader of the in-memory compression formats, on python's zlib.

  streams IN OUT...  each IN is a compressed buffer: prints its header text,
                     then the decoded length of every zlib stream after it,
                     then "--"; the streams' data joined go to OUT.
  gunzip IN OUT...   each IN is a gzip file: python's gzip module decodes it
                     to OUT.
  trailer IN       prints python's CRC-32 and length of the bytes of IN.
"""
import gzip
import sys
import zlib


def streams(src, dst):
    data = open(src, 'rb').read()
    end = data.index(b'# ') + 2
    print(data[:end].decode('ascii'))
    rest = data[end:]
    out = []
    while rest:
        d = zlib.decompressobj()
        piece = d.decompress(rest)
        if not d.eof:
            sys.exit('stream cut short')
        out.append(piece)
        print(len(piece))
        rest = d.unused_data
    open(dst, 'wb').write(b''.join(out))
    print('--')


def main():
    cmd = sys.argv[1]
    pairs = list(zip(sys.argv[2::2], sys.argv[3::2]))
    if cmd == 'streams':
        for src, dst in pairs:
            streams(src, dst)
    elif cmd == 'gunzip':
        for src, dst in pairs:
            open(dst, 'wb').write(gzip.decompress(open(src, 'rb').read()))
    elif cmd == 'trailer':
        data = open(sys.argv[2], 'rb').read()
        print(zlib.crc32(data) & 0xffffffff, len(data))
    else:
        sys.exit('unknown command')


main()
