#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

Most targets read their input through libFuzzer's FuzzedDataProvider:
numbers are taken from the end of the input, texts from the front. The
Seed class below lays out an input in that way, so that each seed is a
meaningful case of its target (a good block, a report stream, a request,
an ECR message of each type, ...). Run it again after changing how a target
reads its input.
"""
import hashlib
import os
import sys


class Seed:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()

    def number(self, lo, hi, value):
        span, value = hi - lo, value - lo
        assert 0 <= value <= span
        count = (span.bit_length() + 7) // 8
        for i in range(count):
            self.back.append((value >> (8 * (count - 1 - i))) & 0xFF)
        return self

    def byte(self, value):
        return self.number(0, 255, value)

    def boolean(self, value):
        return self.byte(1 if value else 0)

    def text(self, data, last=False):
        data = data.encode("latin-1") if isinstance(data, str) else data
        self.front += data.replace(b"\\", b"\\\\")
        if not last:
            self.front += b"\\!"
        return self

    def rest(self, data):
        self.front += data.encode("latin-1") if isinstance(data, str) else data
        return self

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def crc(data):
    reg = 0
    for b in data:
        for bit in range(7, -1, -1):
            top = reg & 0x8000
            reg = ((reg << 1) & 0xFFFF) | ((b >> bit) & 1)
            if top:
                reg ^= 0x8001
    for _ in range(16):
        top = reg & 0x8000
        reg = (reg << 1) & 0xFFFF
        if top:
            reg ^= 0x8001
    return reg


def block(text):
    body = (text.encode("latin-1") if isinstance(text, str) else text) + b"\r"
    value = crc(body)
    return b"\n" + body + bytes([value >> 8, value & 0xFF])


def bursts(seed, parts, gap_hi):
    for i, (gap, data) in enumerate(parts):
        seed.number(0, gap_hi, gap)
        seed.text(data, last=i == len(parts) - 1)
    return seed


# --- block_receiver: speed row, exchange, its arguments, then the line ----

def take(row, ecr, max_length, accept, parts):
    s = Seed().number(0, 7, row).number(0, 2, 0)
    s.number(1, 99, ecr).number(0, 300, max_length).boolean(accept)
    return bursts(s, parts, 255).bytes()


def get(row, max_length, first_wait, parts):
    s = Seed().number(0, 7, row).number(0, 2, 1)
    s.number(0, 300, max_length).number(0, 9000, first_wait)
    return bursts(s, parts, 255).bytes()


def send(row, data, parts):
    s = Seed().number(0, 7, row).number(0, 2, 2).text(data)
    return bursts(s, parts, 255).bytes()


answer = "123456;5;0;"
block_receiver = {
    "take-ok": take(3, 1, 255, True, [(0, b"\xff\xfe" + block(answer))]),
    "take-refused-long": take(0, 42, 300, False, [(0, block("7" * 300))]),
    "take-bad-check": take(3, 7, 255, True, [(0, block(answer)[:-1] + b"\x00")]),
    "take-second-lf": take(7, 99, 10, True, [(0, b"\nabc" + block("DEF;1;2;"))]),
    "take-byte-timeout": take(3, 1, 255, True, [(0, b"\n123"), (120, b"456;\r\x00\x00")]),
    "take-late": take(5, 3, 255, True, [(80, block(answer))]),
    "get-nak-then-good": get(3, 255, 8000, [(0, b"\nX\r\x00\x00"), (5, block("D"))]),
    "get-nine-bad": get(3, 255, 100, [(0, b"\nX\r\x00\x00" * 9)]),
    "get-late": get(1, 255, 50, [(200, block("D"))]),
    "send-nak-ack": send(3, "W16;1;0;5;7;0;0;0;0;0;0;", [(0, b"\x15"), (2, b"\x06")]),
    "send-nine-naks": send(0, "U;", [(0, b"\x15" * 9)]),
    "send-junk": send(4, "x", [(0, b"\x00\xff\x0a\x0d")]),
}

# --- reader_stream: checksum size, then the stream ------------------------

def stream(pick, parts):
    return bursts(Seed().byte(pick), parts, 300).bytes()


def report(lines, size):
    data = "".join(line + "\r\n" for line in lines).encode("latin-1")
    total = sum(data)
    return data + (total % (1 << (8 * size))).to_bytes(size, "big") + b"\n" * 24


lines = ["NR01", "SUMA@@12.50\x85", ")ODZ", "END"]
reader_stream = {
    "sum2-example": stream(10, [(0, b"AB\x00\x83" + b"\n" * 24)]),
    "sum4-example": stream(130, [(0, b"AB\x00\x00\x00\x83" + b"\n" * 24)]),
    "sum4-report": stream(200, [(0, report(lines, 4)[:20]), (150, report(lines, 4)[20:])]),
    "sum2-report": stream(50, [(0, report(lines, 2))]),
    "sum-ends-in-lf": stream(10, [(0, b"\x0a" * 23 + b"X\x00\x62" + b"\n" * 24)]),
    "size3": stream(249, [(0, b"0123456789" + b"\n" * 24)]),
    "empty": stream(10, [(0, b"\n" * 24)]),
    "no-end-mark": stream(130, [(0, b"only data, no end")]),
}

# --- api_message: one split, server options and mode, requests ------------

SETS = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 253, 254, 255]


def api(split, options, mode1, requests):
    s = Seed().text(split).byte(options).boolean(mode1)
    for i, (client, req) in enumerate(requests):
        s.number(0, 3, client)
        last = i == len(requests) - 1
        if isinstance(req, (bytes, str)):
            s.boolean(True).text(req, last)
            continue
        set_, code, ecr, text1, text2 = req
        s.boolean(False).number(0, len(SETS) - 1, SETS.index(set_)).number(0, 21, code)
        if 1 <= ecr <= 3:
            s.boolean(True).number(1, 3, ecr)
        else:
            s.boolean(False).byte(ecr)
        if text1 is None:
            s.boolean(False)
        else:
            s.boolean(True).text(text1)
        s.text(text2, last)
    return s.bytes()


command = "16;1;0;5;7;0;0;0;0;0;0;"
api_message = {
    "report-session": api(b"\x05\x01\x00\x07\x00", 0, True, [
        (1, (255, 1, 7, None, "")), (1, (5, 1, 1, None, "")), (1, (5, 6, 1, None, command)),
        (1, (5, 7, 1, None, "")), (1, (5, 6, 1, None, command)), (1, (5, 17, 1, None, "U;")),
        (1, (5, 2, 1, None, "")), (1, (5, 7, 1, None, ""))]),
    "takes-and-conflicts": api(b"\x05\x01\x03\x07\x00abcdef", 1, True, [
        (1, (5, 1, 1, None, ";")), (2, (7, 1, 1, None, "")), (2, (13, 1, 1, None, "")),
        (2, (6, 1, 1, None, "")), (1, (1, 4, 1, None, "x")), (2, (1, 4, 1, None, "x")),
        (1, (5, 16, 1, None, "")), (1, (13, 2, 2, None, ""))]),
    "subscriptions": api(b"\xfe\x01\xff\x03\x00", 0, True, [
        (3, (254, 1, 3, None, "")), (3, (254, 1, 3, None, "")), (3, (254, 2, 3, None, "")),
        (3, (254, 2, 3, None, "")), (3, (254, 2, 3, None, "")), (1, (254, 1, 200, None, "pw;"))]),
    "refusals": api(b"", 0, False, [
        (1, (15, 1, 1, None, "")), (1, (5, 20, 1, None, "")), (1, (5, 1, 0, None, "")),
        (1, (0, 1, 1, "t1", "t2")), (1, (5, 1, 150, None, "")), (0, (5, 1, 1, None, "")),
        (1, b"\x05"), (1, b"")]),
    "one-ecr-server": api(b"\x01", 0, False, [
        (1, (1, 1, 1, None, "")), (1, (1, 1, 2, None, "")), (2, (3, 1, 2, None, ""))]),
}

# --- online_message: options, ECR, owned SETs, then actions ----------------

TYPES = "0123456789ABCDEFG:x"


class Online:
    def __init__(self, options=0, owned=0xFFFF):
        self.seed = Seed().byte(options).boolean(True).number(0, 65535, owned)
        self.texts = 0

    def message(self, counter, type_, fields):
        s = self.seed.number(0, 11, 0).number(0, 7, 1).boolean(True)
        s.boolean(True).number(0, 3, counter)
        s.number(0, len(TYPES) - 1, TYPES.index(type_)).number(0, 7, 1)
        s.number(0, 24, len(fields))
        for f in fields:
            s.number(0, 7, 5).text(f)
        s.number(0, 7, 1)
        return self

    def answer(self, index, text):
        self.seed.number(0, 11, 5).number(0, 8, index).text(text)
        return self

    def queue(self, set13, code, text):
        self.seed.number(0, 11, 6).boolean(set13).number(4, 19, code).text(text)
        return self

    def action(self, n, result=0):
        self.seed.number(0, 11, n)
        if n in (8, 10):
            self.seed.number(0, 6, result)
        return self

    def bytes(self):
        return self.seed.bytes()


long3 = ["1"] * 21
long3[0] = "15"
short3 = ["0", "a", "5", "7"] + ["0"] * 5 + ["200"] + ["0"] * 8 + ["100"]
online_message = {
    "type-0-repeated": Online().message(1, "0", ["A", "B"]).message(1, "0", ["A", "B"])
    .message(2, "0", ["C"]).bytes(),
    "type-1-answered": Online().message(1, "1", ["X", "Y"]).answer(0, "OK;").action(8, 0).bytes(),
    "type-7-finished": Online().message(1, "7", ["1"]).answer(2, "").action(7).bytes(),
    "type-2": Online().message(1, "2", ["", "x", "1250", "7"]).bytes(),
    "type-3-short": Online().message(1, "3", short3).message(2, "3", ["4"]).bytes(),
    "type-3-long": Online().message(1, "3", long3).bytes(),
    "type-c": Online().message(1, "C", ["", "", "-500"]).message(1, "C", ["1", "2", "-5"]).bytes(),
    "type-4": Online().message(1, "4", ["a"]).answer(7, "A;").bytes(),
    "type-8-9-d-e": Online().message(1, "8", ["1", "", "12.50"]).answer(3, "x").message(1, "9", ["1"])
    .answer(4, "y").message(2, "D", []).answer(6, "").message(2, "E", ["1", "2", "3.4"]).bytes(),
    "type-5-6-a-sale": Online(1).queue(True, 4, "1;2;").message(1, "5", ["A", "1", "100"])
    .action(8, 0).queue(True, 10, "P;").message(2, "6", ["B"]).queue(True, 18, "R;")
    .message(3, "A", ["C"]).message(3, "A", ["C"]).bytes(),
    "type-b-f-g-unknown": Online().message(1, "B", ["1"]).message(1, "F", ["2"])
    .message(1, "G", ["3"]).message(1, ":", []).message(1, "x", []).bytes(),
    "inline": Online().queue(False, 6, command).action(9).action(10, 0)
    .action(11, 0).bytes(),
}

# --- field_string: separator, field number, digits, capacity, value, text --

def fields(n, digits, capacity, value, text, separator=None):
    s = Seed()
    if separator is None:
        s.boolean(True)
    else:
        s.boolean(False).byte(separator)
    s.number(-2, 300, n).number(-3, 300, digits).number(0, 300, capacity)
    return s.text(value).rest(text).bytes()


field_string = {
    "report-command": fields(2, 2, 255, "X", "16;1;0;5;7;0;0;0;0;0;0;"),
    "empty-fields": fields(3, 2, 255, "", "A;;B;"),
    "unterminated": fields(3, 2, 255, "X", "A;B"),
    "decimal": fields(1, 2, 255, "7", "12345"),
    "full": fields(1, 2, 255, "V" * 10, "A;" * 127 + "B"),
    "other-separator": fields(2, -1, 10, "x", "a,b,c,", ord(",")),
}

# --- ini_file: section, key, value, other section and key, argument, number, file

def ini(section, key, value, other_section, other_key, arg, number, content):
    s = Seed()
    for t in (section, key, value, other_section, other_key, arg):
        s.text(t)
    s.number(-(1 << 63), (1 << 63) - 1, number)
    return s.rest(content).bytes()


ini_file = {
    "settings": ini("Settings", "Speed", "9600", "Settings", "COM", "x", 5,
                    "[Settings]\r\nCOM=COM2\r\nSpeed=0x9600\r\nCheckSum=2\r\n"),
    "strings-percent": ini("fmMain", "READ_BYTES", "Gelesen %s %d %n%%", "fmMain", "PORT_TAKEN",
                           "%s%n%d", -42,
                           "[fmMain]\nUNABLE_OPEN_PORT=Port %s %d %n kaputt\nREAD_BYTES = %d Bytes \n"
                           "PORT_TAKEN=%s belegt %%\nREAD_ERROR=Fehler %d!\nSETUP_PORT=\n"
                           "PORT_NOT_OPEN=%x\nWAIT_FIRST_BYTES=Warte %s\n[fmMain]\nREAD_BYTES=second\n"),
    "new-section": ini("New", "Key", "  padded  ", "settings", "com", "COM9", 0,
                       "; comment\n[SETTINGS]\ncom = COM3\n\n[Other]\nA=1"),
    "cr-only": ini("A", "b", "v", "A", "c", "", 1, "[A]\rb=1\rc=2\r"),
    "refused": ini("bad]", "k=", "v", "A", "b", "", 1, "[A]\nb=1\n"),
}

# --- report_decoding: the report bytes as the reader leaves them ------------

report_decoding = {
    "example": "".join(l + "\r\n" for l in lines).encode("latin-1"),
    "lf-only": b"NAME\nline 1\nline 2\nEND",
    "cr-only": b" NAME/../x \rA\x82\x83\x84B\r\x85\rEND\r",
    "zero-inside": b"N\r\nA\r\nB\x00C\r\nD\r\n",
    "one-line": b"only\r\n",
    "long-line": b"N\n" + b"\x85" * 100 + b"@" * 200 + b"\nE\n",
    "all-bytes": b"N\n" + bytes(range(1, 256)) + b"\nE",
}

# --- telnet_decoder: small bounds?, piece size, the server's bytes ----------

IAC, SB, SE = b"\xff", b"\xff\xfa", b"\xff\xf0"
AGREED = b"\xff\xfd\x2c\xff\xfb\x00\xff\xfd\x00"


def telnet(small, piece, server_bytes):
    return Seed().boolean(small).number(1, 64, piece).rest(server_bytes).bytes()


telnet_decoder = {
    "agreement": telnet(False, 64, AGREED),
    "answers": telnet(False, 5, AGREED + SB + b"\x2c\x65\x00\x00\x96\x00" + SE + SB + b"\x2c\x66\x08" + SE
                      + SB + b"\x2c\x67\x01" + SE + SB + b"\x2c\x68\x01" + SE + SB + b"\x2c\x70\x01" + SE),
    "data": telnet(False, 3, AGREED + b"\x0aabc\x0d" + IAC + IAC + b"\x3c" + IAC + b"\xf1" + b"\x0a"),
    "notifications": telnet(False, 1, AGREED + SB + b"\x2c\x6a\x60" + SE + SB + b"\x2c\x6b\x30" + SE
                            + SB + b"\x2c\x64ser2net" + SE + b"x"),
    "other-options": telnet(True, 2, b"\xff\xfd\x01\xff\xfb\x18\xff\xfb\x03" + AGREED
                            + SB + b"\x18\x00xterm" + SE),
    "binary-refused": telnet(False, 4, b"\xff\xfd\x2c\xff\xfc\x00"),
    "sb-inside-sb": telnet(False, 7, AGREED + b"ab" + SB + b"\x2c\x65" + SB + b"cd" + SE + b"ef"),
    "unterminated-sb": telnet(True, 64, AGREED + SB + b"\x2c\x64" + b"x" * 40),
    "flood-before-agreement": telnet(True, 9, b"x" * 20 + AGREED),
    "com-port-refused": telnet(False, 2, b"\xff\xfe\x2c"),
}

TARGETS = {
    "block_receiver": block_receiver,
    "reader_stream": reader_stream,
    "api_message": api_message,
    "online_message": online_message,
    "field_string": field_string,
    "ini_file": ini_file,
    "report_decoding": report_decoding,
    "telnet_decoder": telnet_decoder,
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    for target, seeds in TARGETS.items():
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
