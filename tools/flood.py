#!/usr/bin/python3
"""A receiver gone wrong: floods a pseudo-terminal with random bytes (a wrong
baud rate, line noise) or with text that never has a line feed, at the byte
rate of a 115200-baud 8N1 line (11520 bytes/s).

Usage: flood.py random|nolf SECONDS LINK_PATH
Creates LINK_PATH -> /dev/pts/N for the program to open.
"""
import os
import random
import sys
import termios
import time
import tty


def main():
    mode, seconds, link = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    master, slave = os.openpty()
    tty.setraw(slave, termios.TCSANOW)
    os.set_blocking(master, False)
    name = os.ttyname(slave)
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(name, link)
    print(f"flooding {name} ({mode}) for {seconds:.0f} s", flush=True)

    rate = 11520  # bytes per second
    chunk = rate // 100
    rng = random.Random(1)
    nolf = (b"$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64 ") * 20
    sent = 0
    start = time.monotonic()
    try:
        while time.monotonic() - start < seconds:
            if mode == "random":
                data = rng.randbytes(chunk)
            else:
                data = nolf[sent % len(nolf):][:chunk]
                if len(data) < chunk:
                    data += nolf[:chunk - len(data)]
            try:
                sent += os.write(master, data)
            except BlockingIOError:
                pass  # nobody reading: the bytes are lost, as on a real line
            time.sleep(max(0.0, start + sent / rate - time.monotonic()) or 0.01)
    finally:
        os.remove(link)
    print(f"sent {sent} bytes", flush=True)


if __name__ == "__main__":
    main()
