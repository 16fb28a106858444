#!/usr/bin/env python3
"""Writes a log's lines with mutations put in, for scripts/same_bytes.sh.

  mutate_log.py LOG SEED [--heavy]

Some lines (most with --heavy, several mutations each) get NULs, carriage
returns, pieces over 511 bytes, message texts, "^7" and chat marks put in
anywhere (names included), names with spaces and apostrophes, their last
"^7" taken away, or random bytes. The same seed gives the same log.
"""
import random
import sys

TEXTS = [
    " was caught by ", " was pummeled by ", " was machinegunned by ", " was gunned down by ",
    " ate ", "'s grenade", " was shredded by ", "'s shrapnel", "'s rocket", " almost dodged ",
    " was electrocuted by ", " was railed by ", " was melted by ", "'s plasmagun",
    " was blasted by ", "'s BFG", " tried to invade ", "'s personal space", " was killed by ",
    " captured the BLUE flag!", " captured the RED flag!", " tripped on his own grenade.",
    " blew himself up.", " melted himself.", " melted.", " should have used a smaller gun.",
    " cratered.", " does a back flip into the lava.", " was in the wrong place.",
    " killed herself.", " suicides.", " was squished.", " sank like a rock.",
    " saw the light.", " died.", "^7", "^7: ", "^7:", "'", " ", "'s", " was", " by ",
    "Mr. O'Neil", "^1[^7", "Map Loading", "finished R_Init",
]


def mutate(rng, line):
    body = line[:-1] if line.endswith(b"\n") else line
    kind = rng.randrange(9)
    at = rng.randrange(len(body) + 1)
    if kind == 0:
        body = body[:at] + b"\0" + body[at:]
    elif kind == 1:
        body = body[:at] + b"\r" + body[at:]
    elif kind == 2:
        filler = bytes(rng.choice(b"abc ^7'xyz") for _ in range(rng.randrange(480, 700)))
        body = body[:at] + filler + body[at:]
    elif kind in (3, 4, 5):
        body = body[:at] + rng.choice(TEXTS).encode() + body[at:]
    elif kind == 6:
        name = rng.choice([b"Mr. O'Neil", b"A B", b"'", b" ", b"X's"])
        caret = body.find(b"^7")
        body = name + body[caret:] if caret >= 0 else name + body
    elif kind == 7:
        if body.endswith(b"^7"):
            body = body[:-2]
        else:
            body = body[:at]
    else:
        noise = bytes(rng.choice([b for b in range(256) if b not in (10, 26)])
                      for _ in range(rng.randrange(1, 12)))
        body = body[:at] + noise + body[at:]
    return body + (b"\n" if line.endswith(b"\n") else b"")


def main():
    rng = random.Random(int(sys.argv[2]))
    heavy = "--heavy" in sys.argv[3:]
    out = sys.stdout.buffer
    with open(sys.argv[1], "rb") as log:
        for line in log:
            if rng.random() < (0.6 if heavy else 0.1):
                for _ in range(rng.randrange(1, 4) if heavy else 1):
                    line = mutate(rng, line)
            out.write(line)


if __name__ == "__main__":
    main()
