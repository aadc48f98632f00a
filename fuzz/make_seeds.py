#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/:
small, valid examples of each input, from which the fuzzer mutates.
The seeds of fuzz_store_open are store file pairs made by the store itself:
    FUZZ_STORE_SEEDS=fuzz/corpus/fuzz_store_open build-fuzz/fuzz_store_open"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, 'corpus', target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode('latin-1'))


def field(text, size):
    return text.encode('latin-1')[:size].ljust(size, b' ')


def header(number, conf, text_blocks, to='ALL', frm='A SENDER', subj='A subject', status=b' '):
    h = (status + field(str(number), 7) + field('06-22-93', 8) + field('14:30', 5) + field(to, 25)
         + field(frm, 25) + field(subj, 25) + field('', 12) + field('', 8) + field(str(text_blocks + 1), 6)
         + b'\xe1' + struct.pack('<H', conf) + b'\x00\x00' + b' ')
    assert len(h) == 128
    return h


def text_blocks(text):
    raw = text.replace('\n', '\xe3').encode('latin-1')
    n = max(1, (len(raw) + 127) // 128)
    return raw.ljust(n * 128, b' '), n


control = ('A Test BBS\r\nSpringfield\r\n555-1234\r\nTHE SYSOP, Sysop\r\n12345,TESTBBS\r\n'
           '06-22-1993,14:30:00\r\nJOHN DOE\r\n\r\n0\r\n3\r\n2\r\n'
           '0\r\nMain Board\r\n1\r\nProgramming\r\n300\r\nBig Numbers\r\n'
           'HELLO\r\nNEWS\r\nGOODBYE\r\n0\r\nJohn Doe\r\nJohn\r\nSpringfield\r\n')
put('fuzz_control', 'control.dat', control)
put('fuzz_control', 'door.id', 'DOOR = ZQWK\r\nVERSION = 1.0\r\nCONTROLNAME = ZQWK\r\n'
    'CONTROLTYPE = ADD\r\nCONTROLTYPE = DROP\r\nCONTROLTYPE = RESET\r\nRECEIPT\r\nMIXEDCASE = YES\r\n'
    'FIDOTAG = YES\r\n')

dat = field('Produced by the seed script', 128)
for number, conf, body in [(1, 0, 'Hello @FIRST@\nSecond line\n'),
                           (2, 1, '\x1b[1;33mANSI text\x1b[0m\n' + 'x' * 300 + '\n'),
                           (3, 300, 'relayed\n\x01PID: test\n')]:
    blocks, n = text_blocks(body)
    dat += header(number, conf, n) + blocks
put('fuzz_message', 'messages.dat', dat)


def mbf(n):
    """Record number n as the four bytes of a Microsoft Binary Format single."""
    top = n.bit_length() - 1
    f = (n ^ (1 << top)) << (23 - top)
    return bytes([f & 0xFF, (f >> 8) & 0xFF, (f >> 16) & 0x7F, top + 129])


# MESSAGES.DAT, a conference index and HEADERS.DAT, split at 0xFF 0xFE 0xFD:
# extended header lines and UTF-8 text, full values from HEADERS.DAT.
marker = b'\xff\xfe\xfd'
dat = field('Produced by the seed script', 128)
offsets = []
for number, body in [(1, 'To: J\u00f6rg M\u00fcller-L\u00fcdenscheid of Somewhere\nFrom: Someone With A Long Name\n'
                          'Subject: A subject well past twenty-five characters\n\nGr\u00fc\u00dfe \u2014 \u263a\n'),
                     (2, '@MSGID: 1:2/3 4\nTo: all\n\nplain text\n'),
                     (3, 'caf\u00e9 \u20ac \U0001f600 \u00bd\n')]:
    raw = body.replace('\n', '\xe3').encode('utf-8').replace('\xe3'.encode('utf-8'), b'\xe3')
    n = max(1, (len(raw) + 127) // 128)
    offsets.append(len(dat))
    dat += header(number, 1, n) + raw.ljust(n * 128, b' ')
ndx = b''.join(mbf(o // 128 + 1) + b'\x01' for o in offsets) + bytes(4) + b'\x01'
headers = ('[%d]\nTo: Jörg Müller\nSubject: Full subject from HEADERS.DAT\n[0x%x]\nSender=Ann Other\n'
           % (offsets[0], offsets[1])).encode('utf-8')
put('fuzz_message', 'with_index', dat + marker + ndx + marker + headers)

put('fuzz_noise', 'rules.nze', '1 FROM spam king\r\n2 TEXT buy now\r\n0 SUBJ free\r\n7 TO all\r\n')
put('fuzz_newfiles', 'newfiles.dat', 'PKZ204G.EXE   202574  02-01-93  PKZIP compression utility\n'
    'A.ZIP 10 2/1/1993 -- [x] first line  \nA.ZIP\t10\t02-01-93\tTabbed\n'
    'LONGFILENAME1234.ZIP 5 1-1-94 x\n                | continued description\n')
put('fuzz_commands', 'test.cmd', 'ADD 1\r\nDROP 2\r\nRESET 3 100\r\nADD\r\nRESET 5\r\n')

reply = field('TESTBBS', 128)
for number, conf, body in [(0, 1, 'My reply\nline two\n'), (0, 2, 'y' * 200 + '\n')]:
    blocks, n = text_blocks(body)
    reply += header(conf, conf, n) + blocks
put('fuzz_reply', 'testbbs.msg', reply)

put('fuzz_welcome', 'ansi.ans', 'plain line\r\n\x1b[1;33;44mColour\x1b[0m\r\n\x1b[2J\x1b[5;10Hat 5,10'
    '\x1b[s\x1b[3Cright\x1b[u\x1b[K\r\n\x1b[7mreverse\x1b[m\r\n\x1aafter the end\r\n')

config = bytearray(10024)
struct.pack_into('<H', config, 0, 200)
config[0] |= 1  # odd first byte: the target writes the right CRC
for offset, text in [(436, '/tmp/'), (502, 'WORK/'), (610, './'), (643, '/tmp')]:
    config[offset:offset + len(text)] = text.encode()
put('fuzz_config', 'config.sk2', bytes(config))

put('fuzz_store', 'empty', b'')
put('fuzz_store', 'header', bytes(512) + b'\xff\xfe\xfd' + bytes(1024))
