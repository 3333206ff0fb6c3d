#!/usr/bin/env python3
"""A TCP peer for the socket tests, driven line by line on standard input.

Every socket is on the loopback address 127.0.0.1, every wait is bounded,
and the peer ends when its standard input closes.

    hold              listen without accepting; answers "port N"
    serve             listen and accept (connections are kept open);
                      answers "port N"
    release N         close the listener on port N; answers "ok"
    free              a port nobody listens on; answers "port N"
    dial PORT HOW     connect to PORT, answer "ok", then in the background:
        pauses        send 3 x 10 bytes, 0.2 s apart
        silent        send 5 bytes, then stay silent for 3 s
        close         send 5 bytes, then close
        more          send 20 bytes at once
        slowread N    read N bytes with short pauses, then answer
                      "got COUNT CRC32"
        closenow      close at once
    hostaddr          answers "addr A" for the address of the host name
"""
import socket
import sys
import threading
import time
import zlib

out_lock = threading.Lock()
listeners = {}
kept = []


def say(text):
    with out_lock:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


def listener():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    s.listen(8)
    port = s.getsockname()[1]
    listeners[port] = s
    return s, port


def accept_loop(s):
    s.settimeout(60)
    try:
        while True:
            c, _ = s.accept()
            kept.append(c)
    except OSError:
        pass


def behave(c, how, arg):
    try:
        c.settimeout(30)
        if how == "pauses":
            for i in range(3):
                c.sendall(b"%d123456789" % i)
                time.sleep(0.2)
            time.sleep(2)
        elif how == "silent":
            c.sendall(b"abcde")
            time.sleep(3)
        elif how == "close":
            c.sendall(b"abcde")
        elif how == "more":
            c.sendall(b"ABCDEFGHIJKLMNOPQRST")
            time.sleep(2)
        elif how == "slowread":
            want, got, crc, reads = int(arg), 0, 0, 0
            while got < want:
                chunk = c.recv(1 << 16)
                if not chunk:
                    break
                got += len(chunk)
                crc = zlib.crc32(chunk, crc)
                reads += 1
                if reads % 64 == 0:
                    time.sleep(0.002)
            say("got %d %d" % (got, crc))
        elif how == "closenow":
            pass
    except OSError as e:
        say("error %s" % e)
    finally:
        c.close()


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        cmd = words[0]
        if cmd == "hold":
            _, port = listener()
            say("port %d" % port)
        elif cmd == "serve":
            s, port = listener()
            threading.Thread(target=accept_loop, args=(s,), daemon=True).start()
            say("port %d" % port)
        elif cmd == "release":
            listeners.pop(int(words[1])).close()
            say("ok")
        elif cmd == "free":
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
            s.close()
            say("port %d" % port)
        elif cmd == "dial":
            c = socket.create_connection(("127.0.0.1", int(words[1])), timeout=10)
            say("ok")
            arg = words[3] if len(words) > 3 else None
            threading.Thread(target=behave, args=(c, words[2], arg), daemon=True).start()
        elif cmd == "hostaddr":
            say("addr %s" % socket.gethostbyname(socket.gethostname()))
        else:
            say("unknown")


if __name__ == "__main__":
    main()
