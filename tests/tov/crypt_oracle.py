#!/usr/bin/env python3
"""Independent reader and writer of protected-file containers.

Written from the container's description: Blowfish with its published key
schedule over the parameter set's initial tables, which are rebuilt here with
hashlib (SHA-256 counter stream of "corelumeth protected files set <s> table
<t>"), and the keys of the installation file (or the default keys).

  vectors                      checks this Blowfish with the digits of pi
                               against the published ECB vectors; "ok"
  pitables OUT                 the standard initial table (18 + 1024 words,
                               big-endian) from the digits of pi
  read KEYS IN OUT...          reads each container IN into OUT; prints per
                               container "ok <flags> <N>" and then, per
                               block, "<data length>/<key length>"; or
                               "refused: <why>"
  write KEYS FLAGS:IN:OUT[:N]...  writes each IN as a container under FLAGS
                               (hex), optionally with a forged N
KEYS is a key file, or "-" for the default keys.
"""
import hashlib
import os
import sys

SETS = [(13, 96, 128), (17, 120, 160), (19, 136, 192), (23, 112, 224),
        (29, 160, 256), (31, 136, 288), (37, 152, 320)]
WORDS = 18 + 4 * 256
MASK = 0xffffffff


def pi_table():
    digits = WORDS * 8 + 16
    guard = 16 ** 12
    scale = 16 ** digits * guard

    def atan_inv(x):
        total, term, k, sign = 0, scale // x, 1, 1
        x2 = x * x
        while term:
            total += sign * (term // k)
            term //= x2
            k += 2
            sign = -sign
        return total

    pi = 16 * atan_inv(5) - 4 * atan_inv(239)
    frac = (pi - 3 * scale) // guard
    text = '%0*x' % (digits, frac)
    return [int(text[8 * i:8 * i + 8], 16) for i in range(WORDS)]


def derived_table(s, t):
    label = ('corelumeth protected files set %d table %d' % (s, t)).encode()
    stream = b''
    i = 0
    while len(stream) < WORDS * 4:
        stream += hashlib.sha256(label + i.to_bytes(4, 'big')).digest()
        i += 1
    return [int.from_bytes(stream[4 * w:4 * w + 4], 'big') for w in range(WORDS)]


class Blowfish:
    def __init__(self, table, key):
        self.s = [list(table[18 + 256 * b:18 + 256 * (b + 1)]) for b in range(4)]
        self.p = []
        k = 0
        for i in range(18):
            word = 0
            for _ in range(4):
                word = (word << 8) | key[k]
                k = (k + 1) % len(key)
            self.p.append(table[i] ^ word)
        l = r = 0
        for i in range(0, 18, 2):
            l, r = self.encrypt_pair(l, r)
            self.p[i], self.p[i + 1] = l, r
        for b in range(4):
            for i in range(0, 256, 2):
                l, r = self.encrypt_pair(l, r)
                self.s[b][i], self.s[b][i + 1] = l, r

    def f(self, x):
        s = self.s
        return ((((s[0][x >> 24] + s[1][(x >> 16) & 255]) & MASK) ^ s[2][(x >> 8) & 255])
                + s[3][x & 255]) & MASK

    def encrypt_pair(self, l, r):
        p = self.p
        for i in range(16):
            l ^= p[i]
            r ^= self.f(l)
            l, r = r, l
        l, r = r, l
        r ^= p[16]
        l ^= p[17]
        return l, r

    def decrypt_pair(self, l, r):
        p = self.p
        for i in range(17, 1, -1):
            l ^= p[i]
            r ^= self.f(l)
            l, r = r, l
        l, r = r, l
        r ^= p[1]
        l ^= p[0]
        return l, r

    def run(self, data, decrypt):
        assert len(data) % 8 == 0
        out = bytearray()
        for i in range(0, len(data), 8):
            l = int.from_bytes(data[i:i + 4], 'big')
            r = int.from_bytes(data[i + 4:i + 8], 'big')
            l, r = self.decrypt_pair(l, r) if decrypt else self.encrypt_pair(l, r)
            out += l.to_bytes(4, 'big') + r.to_bytes(4, 'big')
        return bytes(out)


VECTORS = [('0000000000000000', '0000000000000000', '4EF997456198DD78'),
           ('FFFFFFFFFFFFFFFF', 'FFFFFFFFFFFFFFFF', '51866FD5B85ECB8A'),
           ('3000000000000000', '1000000000000001', '7D856F9A613063F2'),
           ('1111111111111111', '1111111111111111', '2466DD878B963C9D'),
           ('0123456789ABCDEF', '1111111111111111', '61F9C3802281B096'),
           ('FEDCBA9876543210', '0123456789ABCDEF', '0ACEAB0FC6A0A28D')]


def load_keys(path):
    keys = {}
    if path == '-':
        for s in range(7):
            keys[s] = [hashlib.sha256(('corelumeth protected files set %d key %d'
                                       % (s, k)).encode()).digest() for k in (1, 2)]
        return keys
    for line in open(path):
        line = line.strip()
        if not line or line.startswith('#'):
            continue
        s, k1, k2 = line.split()
        keys[int(s)] = [bytes.fromhex(k1), bytes.fromhex(k2)]
    return keys


def ru8(x):
    return (x + 7) // 8 * 8


class Refused(Exception):
    pass


def need(cond, why):
    if not cond:
        raise Refused(why)


def read_container(keys, data):
    need(len(data) >= 4, 'short')
    flags = int(data[:4].decode('ascii'), 16)
    s = flags & 0xff
    need(s < 7, 'set')
    m, _, lines = SETS[s]
    text = bool(flags & 0x100)
    if text:
        body = data.decode('ascii')
        digits = []
        for i, line in enumerate(body.split('\n')):
            if line == '' and i == len(body.split('\n')) - 1:
                continue
            digits.append(line)
        # every line but the last holds exactly 80 characters
        for line in digits[:-1]:
            need(len(line) == 80, 'line length')
        raw = bytes.fromhex(''.join(digits))
        c = raw[2:]
        header_len = 38
    else:
        c = data[4:]
        header_len = 76
    need(header_len < len(c), 'no blocks')
    header = Blowfish(derived_table(s, 1), keys[s][0]).run(c[:32], True)
    blank = header.index(b' ', 1)
    need(1 < blank < 12, 'N')
    n = int(header[1:blank])
    block_ctx = Blowfish(derived_table(s, 2), keys[s][1])
    table3 = derived_table(s, 3)
    pos = header_len
    out = bytearray()
    blocks = []
    while True:
        need(pos + 8 <= len(c), 'cut key')
        g8 = block_ctx.run(c[pos:pos + 8], True)
        p = ru8(g8[7] % m + 2)
        need(pos + 8 + p < len(c), 'cut P')
        part_p = block_ctx.run(c[pos + 8:pos + 8 + p], True)
        k = int(part_p[-2:])
        need(16 <= k <= 56, 'key length')
        q = ru8(k + k % m - 1)
        need(pos + 8 + p + q < len(c), 'cut Q')
        part_q = block_ctx.run(c[pos + 8 + p:pos + 8 + p + q], True)
        g = g8 + part_q[q - k + 1:q - k + 1 + k - 8]
        length = int(part_q[-7:])
        pos += 8 + p + q
        need(pos + ru8(length) <= len(c), 'cut data')
        plain = Blowfish(table3, g).run(c[pos:pos + ru8(length)], True)
        out += plain[:length]
        blocks.append('%d/%d' % (length, k))
        pos += ru8(length)
        if pos == len(c):
            break
    need(n > len(out), 'N not above the length')
    return bytes(out), ' '.join(['%04X' % flags, str(n)] + blocks)


def write_container(keys, flags, data, forced_n=None):
    s = flags & 0xff
    m, _, lines = SETS[s]
    text = bool(flags & 0x100)
    random_switch = bool(flags & 0x1000)
    rnd = lambda: int.from_bytes(os.urandom(4), 'big') & 0x7fffffff
    out = bytearray(b'%04X' % flags)
    header_len = 38 if text else 76
    enciphered = 32 if text else 72
    n = forced_n if forced_n is not None else rnd() % 10000 + len(data) + 1
    header = (' %d %s ' % (n, '01.00')).encode()
    header += os.urandom(header_len - len(header))
    out += Blowfish(derived_table(s, 1), keys[s][0]).run(header[:enciphered], False)
    out += header[enciphered:]
    block_ctx = Blowfish(derived_table(s, 2), keys[s][1])
    table3 = derived_table(s, 3)
    pos = 0
    while pos < len(data):
        if random_switch:
            r1, r2 = rnd(), rnd()
            end = pos + (r2 % 10 + (r1 % 3) * 8 + 24) * lines + 1
        else:
            end, found = pos, 0
            while found < lines:
                nl = data.find(b'\n', end)
                if nl < 0:
                    end = len(data)
                    break
                end = nl + 1
                found += 1
        end = min(end, len(data), pos + 9999999)
        k = rnd() % 41 + 16
        g = os.urandom(k)
        p = ru8(g[7] % m + 2)
        q = ru8(k + k % m - 1)
        h = (g[:8] + os.urandom(p - 2) + b'%02d' % k + os.urandom(q - k + 1) + g[8:]
             + b'%07d' % (end - pos))
        out += block_ctx.run(h, False)
        block = data[pos:end]
        block += os.urandom(ru8(len(block)) - len(block))
        out += Blowfish(table3, g).run(block, False)
        pos = end
    if not text:
        return bytes(out)
    hexed = out[:4].decode() + out[4:].hex().upper()
    return ''.join(hexed[i:i + 80] + '\n' if len(hexed[i:i + 80]) == 80 else hexed[i:i + 80]
                   for i in range(0, len(hexed), 80)).encode()


def main():
    cmd = sys.argv[1]
    if cmd == 'vectors':
        table = pi_table()
        for key, plain, cipher in VECTORS:
            got = Blowfish(table, bytes.fromhex(key)).run(bytes.fromhex(plain), False)
            if got.hex().upper() != cipher:
                sys.exit('vector %s failed' % key)
            back = Blowfish(table, bytes.fromhex(key)).run(got, True)
            if back.hex().upper() != plain:
                sys.exit('vector %s does not decipher' % key)
        print('ok')
    elif cmd == 'pitables':
        open(sys.argv[2], 'wb').write(b''.join(w.to_bytes(4, 'big') for w in pi_table()))
    elif cmd == 'read':
        keys = load_keys(sys.argv[2])
        args = sys.argv[3:]
        for src, dst in zip(args[::2], args[1::2]):
            try:
                plain, facts = read_container(keys, open(src, 'rb').read())
                open(dst, 'wb').write(plain)
                print('ok ' + facts)
            except (Refused, ValueError, IndexError, KeyError) as e:
                print('refused: %s' % e)
    elif cmd == 'write':
        keys = load_keys(sys.argv[2])
        for job in sys.argv[3:]:
            parts = job.split(':')
            forced = int(parts[3]) if len(parts) > 3 else None
            data = open(parts[1], 'rb').read()
            open(parts[2], 'wb').write(write_container(keys, int(parts[0], 16), data, forced))
    else:
        sys.exit('unknown command')


main()
