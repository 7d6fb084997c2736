"""Known answers for the password cipher, written from the published steps alone.

Reads a JSON list of [password, key] pairs on stdin and prints a JSON list with the
stored text of each password (Windows-1252 bytes, two letters "a"-"p" per byte).
"""
import json
import sys

MASK = 0xFFFF


def encrypt(password: str, key: str) -> str:
    size = 16 if len(key) > 10 else 10
    k = list(key.ljust(size).encode("cp1252"))
    state = {"sum": 0, "carry": 0}

    def mix(words, j):
        d = (state["sum"] + j) & MASK
        w = words[j]
        t = (d * 0x4E35) & MASK
        c = (w * 0x015A) & MASK
        new_sum = (t + c + state["carry"]) & MASK
        words[j] = (w * 0x4E35 + 1) & MASK
        state["sum"], state["carry"] = new_sum, c
        return words[j] ^ state["sum"]

    out = []
    for b in password.encode("cp1252"):
        words = [0] * (size // 2)
        words[0] = k[0] * 256 + k[1]
        m = mix(words, 0)
        for i in range(1, size // 2):
            words[i] = words[i - 1] ^ (k[2 * i] * 256 + k[2 * i + 1])
            m ^= mix(words, i)
        k = [x ^ b for x in k]
        e = b ^ (m >> 8) ^ (m & 0xFF)
        out.append(chr(0x61 + (e >> 4)) + chr(0x61 + (e & 15)))
    return "".join(out)


pairs = json.load(sys.stdin)
json.dump([encrypt(password, key) for password, key in pairs], sys.stdout)
