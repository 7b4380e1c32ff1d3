#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target (fuzz/corpus/<target>/) from cases the unit
tests already know. The tone and line_buffer targets read numbers with libFuzzer's
FuzzedDataProvider, which takes them from the end of the input, most significant byte first."""
import itertools
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"


def write(target, seeds):
    """Replaces the target's seed-NN files; inputs kept from fuzzer findings stay."""
    folder = ROOT / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("seed-*"):
        old.unlink()
    for i, seed in enumerate(seeds):
        (folder / f"seed-{i:02d}").write_bytes(seed)


def tail(values):
    """The bytes FuzzedDataProvider reads back as these (bytes, value) numbers, in order."""
    out = b""
    for width, value in values:
        out += value.to_bytes(width, "big")
    return out[::-1]


def int32(v):
    return (4, v + 2**31)


INTEGER_TEXTS = [
    "12", " 12", "   -12", "+7", "-0", "000000000000000000000042", "$F", "$ff", "x1f", "X1F",
    "0X1F", "-$10", "+x10", "2147483647", "-2147483648", "$7FFFFFFF", "-$80000000",
    "2147483648", "-2147483649", "$80000000", "99999999999999999999999", "12 ", "", " ",
    "1001x", "1 2", "\t12", "+", "+-3", "$", "0x", "$-10", "$G", "1F", "0b1", "12.0",
    "\xd9\xa3", "caf\xc3\xa9",
]
write("integer_value", [t.encode("latin-1") for t in INTEGER_TEXTS])

ADDRESS_TEXTS = [
    "", "127.0.0.1", "192.168.1.20", "127.1", "0x7f.0.0.1", "2130706433", "010.0.0.1",
    "255.255.255.255", "1.2.3.4.5", "256.1.1.1", "1localhost", "1.2.3.4 x", "1001", " 1001",
    "$3E9", "0x3e9", "0", "65535", "65536", "65537", "-1", "4294967296", "ssh", "tftp",
    "10 01", "x", "1\x00\x17",
]
write("address", [t.encode("latin-1") for t in ADDRESS_TEXTS])

CHUNKINGS = [
    ["VVV\r\nTEST 1\r\n"], ["AB\r", "\nCD\r", "\n"], ["A", "\r", "\n", "\r", "\n"],
    ["\r\n\r\nX\r\n"], ["A\rB\nC\r\n"], ["A\r\r\n"], ["ABC"], ["AB\r"], ["L1\r\nL2\r\nrest"],
    ["a\x00b\xe9\r\n"], ["L0\r", "\nL1\r", "\nL2\r", "\n"], ["x" * 200 + "\r", "\n"],
    ["CQ CQ DE TEST\r\n", "QRZ?\r\n\r", "\n"],
]
line_seeds = []
for chunks in CHUNKINGS:
    # Lines read after each chunk without a bound, in pieces of at most 3 bytes, or only at
    # the end.
    for read, bound in ((True, 0), (True, 3), (False, 0)):
        front = "".join(chunks).encode("latin-1")
        line_seeds.append(front + tail(itertools.chain.from_iterable(
            ((1, len(c)), (1, int(read)), (1, bound)) for c in chunks)))
write("line_buffer", line_seeds)

UNITS = [
    "ab\nc", "ab\r\nc", "ab\rc", "ab\u2029c", "ab\u2028c", "\n\n", "\r\r\n", "\n\r",
    "caf\u00e9 \u00ff\u00a0", "\u20ac\u0160\u0152\u017d\u0178\u2019\u2122",
    "\u0081\u008d\u008f\u0090\u009d", "a\u4e2db", "\u0080\u0100\u03a9", "a\U0001F600b",
    "a\ud800b", "\x00x", "VVV TEST 1\r\nPARIS\r\n",
]
BYTES = [
    b"ab\r\nc", b"ab\rc\nd", b"\r\n\r\n", b"\x80\x8a\x9f\xe9\xff", bytes(range(256)),
    b"HeLLo \x8a\x8c\x8e\x9f\xc0\xd7\xde\xdf 9!\r\n",
]
write("practice_text", [u.encode("utf-16-le", "surrogatepass") for u in UNITS] + BYTES)

tone_seeds = []
for device, (wpm, spacing), (freq, amp, rate) in itertools.product(
        (0, 1, 2), ((12, 12), (20, 10), (5, 18), (0, 12), (12, 0), (-1, 5), (1000, 1000)),
        ((800, 127, 3000), (750, 7, 3000), (440, 7, 8334), (3000, 100, 0))):
    tone_seeds.append(tail([(1, device), int32(wpm), int32(spacing)] + [int32(0)] * 5 +
                           [int32(freq), (1, amp), int32(rate), int32(100)]))
write("tone", tone_seeds[::2])

# The sent record first, ended by a backslash and one more byte (FuzzedDataProvider's
# ConsumeRandomLengthString), then the typed copy.
COPIES = [
    ("paris london", "paris london"), ("abcd", "acd"), ("abcd", "abxcd"), ("abcd", "abxd"),
    ("abcd", "acbd"), ("abc", ""), ("", "ab"), ("ab  cd ", "\r\nab\n\n cd \r\n"),
    (" ab\tcd", "ab cd"), ("PaRis", "pArIS"), ("abcab", "abcab"), ("abcab", "abc"),
    ("ab cd", "abxcd"), ("qa qb qc 5", "A QEB C 4"), ("5555", "4454"), ("a\\b", "a\\b"),
    ("\xc0\xc9 \x8a\x9f", "\xe0\xe9 \x9a\xff"), ("cq cq de test", "cq de test test"),
    ("vvv " * 10, "vv v " * 12), ("k m u r e s", "kmures"), ("\r\n\r\n", " \t "),
]
write("copy_check", [s.replace("\\", "\\\\").encode("latin-1") + b"\\ " + c.encode("latin-1")
                     for s, c in COPIES])

# Arguments after "render", each ended by a NUL byte.
RENDER_ARGS = [
    [], ["in.txt"], ["in.txt", "other.txt", "-o", "out.wav"], ["in.txt", "-o", "out.aiff"],
    ["in.txt", "-o", "out.wav", "--format", "aiff"], ["in.txt", "-o", "out.wav", "--wpm", "abc"],
    ["in.txt", "-o", "out.wav", "--wpm", "0"], ["in.txt", "-o", "out.wav", "--spacing", "1000"],
    ["in.txt", "-o", "out.wav", "--volume", "101"], ["in.txt", "-o", "out.wav", "--rate", "2999"],
    ["in.txt", "-o", "out.wav", "--soft-edges", "-1"],
    ["in.txt", "-o", "out.wav", "--device", "radio"],
    ["in.txt", "-o", "out.wav", "--voice", "never"],
    ["in.txt", "-o", "out.wav", "--encoding", "latin9"],
    ["in.txt", "-o", "out.wav", "--tone", "5000"], ["in.txt", "-o", "out.wav", "--bogus"],
    ["in.txt", "-o"], ["--help"], ["-h", "--wpm", "abc"], ["--version"], ["-v", "in.txt"],
    ["--help=1"], ["cp1252.txt", "--encoding", "cp1252", "-o", "b.wav"],
    ["-", "-o", "stdin.audio", "--format", "flac", "--wpm", "30"],
    ["book.txt", "-o", "book.ogg", "--wpm", "20", "--spacing", "12"],
    ["lesson.txt", "-o", "lesson.mp3", "--wpm", "15", "--spacing", "8", "--tone", "600",
     "--soft-edges", "5"],
    ["-", "-o", "drill.wav", "--voice", "after"],
    ["in.txt", "--output=out.FLAC", "-wpm=$14", "-spacing", " 0x0c", "--rate", "99999",
     "--tone", "59999", "--volume", "+0", "--device", "Speaker", "--voice", "BOTH"],
    ["in.txt", "-o", "out.oga", "--device", "speaker", "--tone", "59999", "--rate", "3000"],
    ["in.txt", "-o", "out.wav", "--tone", "4800"], ["in.txt", "-o", "out.wav", "--tone", "4801"],
    ["-o", "a.wav", "--", "-in.txt"], ["--", "--help", "-o", "x.wav"], ["-o", "", "in.txt"],
    ["in.txt", "-o", "dir.mp3/out", "--format", "MP3"], ["in.txt", "-o", "a.wav", "-o", "b.ogg"],
    ["in.txt", "-o", "a.wav", "--wpm", "99", "--wpm", "100"], ["in.txt", "-oout.wav"],
    ["in.txt", "-o", "a.wav", "--voice=before", "--encoding=UTF-8", "--format=Wav"],
    ["\xc3\xa9t\xc3\xa9.txt", "-o", "\xe2\x82\xac.wav", "--wpm", "\xd9\xa3"],
    ["in.txt", "-o", "a.wav", "--wpm", "2147483648"], ["", "-o", "a.wav"],
    ["in.txt", "-o", "a.wav", "--device", "SPEA\xe2\x84\xaaER"],
    ["in.txt", "-o", "-", "--format", "wav"],
    ["in.txt", "-o", "a.wav", "--snr", "1e1"], ["in.txt", "-o", "a.wav", "--snr", "40.5"],
    ["in.txt", "-o", "a.wav", "--qsb", "10:1"], ["in.txt", "-o", "a.wav", "--qsb", "10:20:30"],
    ["in.txt", "-o", "a.wav", "--qsb-sine=yes"], ["in.txt", "-o", "a.wav", "--qrn", "0.5"],
    ["in.txt", "-o", "a.wav", "--qrm", "2.5"], ["in.txt", "-o", "a.wav", "--seed", "-1"],
    ["in.txt", "-o", "a.wav", "--seed", "18446744073709551616"],
    ["in.txt", "-o", "a.wav", "--conditions", "Stormy"],
    ["in.txt", "-o", "a.wav", "--snr", "10", "--rate", "7999"],
    ["in.txt", "-o", "a.wav", "--qrm", "1", "--tone", "3200"],
    ["in.txt", "-o", "a.wav", "--bandwidth", "100", "--seed", "0", "--qrn", "0", "--qrm", "0",
     "--rate", "3000"],
    ["in.txt", "-o", "a.wav", "--snr=-10", "--bandwidth", "3000", "--qsb", "30:60", "--qsb-sine",
     "--flutter", "5", "--qrn", "120", "--qrm", "5", "--seed", "18446744073709551615"],
    ["in.txt", "-o", "a.wav", "--snr", "5", "--qrm", "3", "--conditions", "Busy band"],
    ["in.txt", "-o", "a.flac", "--seed", "9", "--conditions", "contest PILE-UP", "--snr", "+2.5",
     "--qrm", "1"],
    ["in.txt", "-o", "a.wav", "--qsb", "12:30", "--qsb", "0", "--conditions=Polar flutter"],
    ["in.txt", "-o", "a.wav", "--conditions", "Weak signal", "--qsb", ".5:2.", "--flutter", "20"],
    ["in.txt", "-o", "a.wav", "--conditions", "Summer static", "--rate", "22050", "--tone", "8819"],
]
write("render_args", [b"".join(a.encode("latin-1") + b"\0" for a in args)
                      for args in RENDER_ARGS])
# Class messages: the first byte picks the reader (0 text, 1 result, 2 presence).
HEAD = '"format":"dravelkine-class","version":1,'
CLASS_MESSAGES = [
    (0, '{' + HEAD + '"kind":"text","id":"t1","text":"CQ DE \\u00c4\\r\\nK","sentAt":"2026-12-17T18:00:00.000Z"}'),
    (0, '{' + HEAD + '"kind":"text","id":"t2","text":"abc","sentAt":"2026-12-17T18:00:00.000Z",'
        '"keying":{"wpm":20,"spacingWpm":15,"toneHz":600}}'),
    (0, '{' + HEAD + '"kind":"text","id":"t3","text":"x","sentAt":"2026-12-17T18:00:00Z",'
        '"keying":{"wpm":20,"spacingWpm":25,"toneHz":600}}'),
    (1, '{' + HEAD + '"kind":"result","textId":"t1","name":"Anna","accuracy":0.75,"sentChars":4,'
        '"correct":3,"wrong":1,"missed":0,"extra":1,"characters":{"q":{"sent":1,"correct":0,'
        '"wrong":1,"missed":0,"extra":0},"\\u00e4":{"sent":1,"correct":1,"wrong":0,"missed":0,'
        '"extra":0}},"copy":"x\\u00e4ee e","copiedAt":"2026-12-17T18:01:00.123Z"}'),
    (1, '{' + HEAD + '"kind":"result","textId":"t1","name":"","accuracy":0,"sentChars":0,'
        '"correct":0,"wrong":0,"missed":0,"extra":0,"characters":{},"copy":"",'
        '"copiedAt":"2026-12-17T18:01:00+02:00"}'),
    (2, '{' + HEAD + '"kind":"presence","name":"Bo","online":true}'),
    (2, '{' + HEAD + '"kind":"presence","name":"","online":false,"later":[1,{"a":null}]}'),
    (0, '{"format":"dravelkine-class","version":2,"kind":"text"}'),
    (1, '[1,2,3]'),
]
write("class_message", [bytes([k]) + m.encode("utf-8") for k, m in CLASS_MESSAGES])
