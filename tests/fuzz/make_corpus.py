#!/usr/bin/env python3
"""Writes the small seed corpus of each fuzz target into corpus/<target>/ (run again after a change)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, '..', 'model', 'fixtures')


def part(b):
    return struct.pack('<H', len(b)) + b


def write(target, name, data):
    d = os.path.join(here, 'corpus', target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


def fixture(name):
    with open(os.path.join(fixtures, name), 'rb') as f:
        return f.read()


# Parameter file: the card's file, then the program folder's copy.
for n in ('param_820_known.ini', 'param_412.ini', 'param_1052.ini'):
    write('fuzz_paramfile', n, part(fixture(n)) + fixture('param_820_known.ini'))

# Test file, lost blocks (first byte even): the test (bit 0: 90 readings, else 20) and which of file
# and copy is a reading behind (bits 1-2: 1 the copy, 2 the file), then blocks: kind (bits 0-1: 0 the
# file, 1 the copy, 2 or 3 both; bits 2-3 the fill, bits 4-5 the copy's fill where both lost it: 0 random,
# 1 zeros, 2 0xFF), offset and length - 1 in 512-byte units, seed.
def blocks(test, behind, *blocks):
    return bytes([0, test | behind << 1]) + b''.join(bytes(b) for b in blocks)


write('fuzz_testfile', 'header18', blocks(0, 0, (0, 11, 0, 7)))
write('fuzz_testfile', 'reading79', blocks(1, 0, (1 << 2, 48, 0, 1)))
write('fuzz_testfile', 'copybehind', blocks(1, 1, (1, 25, 1, 3)))
write('fuzz_testfile', 'filebehind', blocks(1, 2, (2 << 2, 54, 0, 2), (1, 4, 0, 5)))
write('fuzz_testfile', 'both', blocks(0, 0, (2 | 2 << 4, 4, 0, 9)))
# The file a reading behind lost the marks of every reading, the copy those of its last ones: the copy's
# whole second reading took the trailing texts of the first header records, as the file's did.
write('fuzz_testfile', 'file-behind-marks-lost',
      blocks(0, 2, (8, 0x76, 0, 1), (0, 0, 0, 0), (0, 0, 0x4a, 0xaa), (0x8c, 0xe6, 0x97, 0xa5), (0xe6, 0x36, 0x8a, 0x8a),
             (0x8a, 0x8a, 0x8a, 0x8a), (0x8a, 0x8a, 0x8a, 0x8a), (0x8a, 0x8a, 0x8a, 0x8a)))
# Test file, arbitrary bytes (first byte odd): one record (repeated to 80), a journal, the copy.
blank = b'11111' + b'\0' * 72 + b'99999' + b'\0' * 120 + b'11111' + b'\0' * 64 + b'\0' * 40
reading = b'12:00' + struct.pack('<18f', *range(18)) + b'00010' + b'h1'.ljust(20, b'\0') + b'h2'.ljust(20, b'\0') \
    + b'h3'.ljust(60, b'\0') + b'\0' * 20 + b'12:00' + struct.pack('<16f', *range(16)) + b'\0' * 40
assert len(blank) == 311 and len(reading) == 311
write('fuzz_testfile', 'blank', b'\x01' + part(blank) + part(b'') + blank * 74)
write('fuzz_testfile', 'reading', b'\x01' + part(reading) + part(b'') + reading * 3)
# A whole journal entry not marked done, as the journal writer leaves it (overwriting "10:00" at byte 622).
journal = bytes.fromhex('4b4a524e010000000000000039000000010000006e020000000000000500000031303a3030010000000000000050e14eae9edb4d4d4b454e44')
write('fuzz_testfile', 'journal', b'\x01' + part(reading) + part(journal) + b'')

def record(fill):
    """An upload record: "GPRS", the fill and the check byte (the sum of bytes 0..126 modulo 256)."""
    r = b'GPRS' + fill * 123
    return r + bytes([sum(r) & 0xFF])


# Queue file: a journal, then the slots (two of them damaged).
slots = b'OVER' + b'a' * 124 + b'$ZR' + b'b' * 125 + b'0000' + b'c' * 124 + b'd' * 128 + record(b'e')
write('fuzz_queuefile', 'slots', part(b'') + slots)
write('fuzz_queuefile', 'partial', part(b'') + slots + b'e' * 50)

# Jack data: a jack text, then the file (ten groups of 148 bytes).
group = b'JACK-1'.ljust(20, b'\0') + b'SENSOR'.ljust(20, b'\0') + struct.pack('<ifi', 0, 1000.0, 5) \
    + struct.pack('<8f', *[100.0 * i for i in range(1, 9)])
group = group.ljust(148, b'\0')
write('fuzz_jackdata', 'groups', part(b'JACK-1') + group * 10)

# System calibration.
write('fuzz_xtbd', 'defaults', struct.pack('<ififfffi', 2, 80.0, 10, 80.0, 1000.0, 1000.0, 64.0, 0).ljust(308, b'\0'))

# Clock state.
write('fuzz_clockstate', 'real', b'instrument-clock 1\nhost 1893456000000\nlocal 1893459600000\nrate 1\n')
write('fuzz_clockstate', 'manual', b'instrument-clock 1\nhost 1893456000000\nlocal 1577836800000\nrate 0\n')
write('fuzz_clockstate', 'scaled', b'instrument-clock 1\nhost 1893456000000\nlocal 1893456000000\nrate 60\n')

# Port map: a name to register, then the map.
write('fuzz_ports', 'map', part(b'COM6:') + b'# wired\r\nCOM2=/dev/ttyS1\n com5 = /dev/ttyUSB0 \nCOM6:=/dev/pts/3\n')

# Replies: the settings (type, method, test type, two ints, six floats, standard, target), then frames.
settings = bytes([1, 1, 1]) + struct.pack('<ii', 80, 1) + struct.pack('<6f', 1.8, 2.0, 3.0, 0.5, 1.2, 1.0) \
    + bytes([5]) + struct.pack('<f', 400.0)
frame = bytearray(32)
frame[0] = 0xAA
frame[1:3] = struct.pack('<H', 1234)
for i in range(8):
    frame[3 + 2 * i:5 + 2 * i] = struct.pack('<H', 100 * i)
frame[23:26] = bytes([0x00, 0x00, 0x01])
frame[31] = sum(frame[:31]) & 0xFF
write('fuzz_reply', 'frame', settings + bytes(frame) * 2)

# Upload replies: the route, the records queued on each channel's two routes (a count, then a seed
# each), then operations (0 send a record, 1 send a frame, 2/3 a built-in module's block, 4 an external
# module's block, 5 a platform answer, 6 queue one more record), a block being a length and its bytes.
def block(b):
    return bytes([len(b)]) + b


queued = bytes([1, 7, 2, 8, 9, 1, 10, 0, 1, 11, 1, 12])
write('fuzz_upload_replies', 'answers', bytes([3]) + queued + bytes([0]) + bytes([2]) + block(b'\x02') + bytes([1])
      + bytes([5]) + block(b'\x02') + bytes([0]) + bytes([3]) + block(b'GPRSOKOVER') + bytes([6, 1, 0, 33]))
write('fuzz_upload_replies', 'refusals', bytes([2]) + queued + bytes([1]) + bytes([5]) + block(b'\x04') + bytes([4])
      + block(b'\x55' + b'\xff' * 20) + bytes([1]) + bytes([5]) + block(b'\x03'))
write('fuzz_upload_replies', 'texts', bytes([0]) + queued + bytes([0]) + bytes([2]) + block(b'$GPRMC,1,A,3000.0,N,12000.0,E')
      + bytes([2]) + block(b'+CSQ: 20,0') + bytes([0]) + bytes([2]) + block(b'\x07'))

# Jack calibration table: a jack text, the group to delete, then the file.
write('fuzz_jack_table', 'groups', part(b'JACK-1') + part(b'\x02') + group * 10)
write('fuzz_jack_table', 'old', part(b'JACK-1') + part(b'\x00') + group[:136] * 3)

# System calibration as the dialog reads it: a raw force, the channel's sensor type, then the file.
started = struct.pack('<ififfffiiiiiif', 0, 500.0, 5, 80.0, 1000.0, 1000.0, 64.0, 1, 2, 0, 0, 0, 1, 12.0)
write('fuzz_system_calibration', 'idle', part(struct.pack('<f', 1234.0)) + part(b'\x01')
      + struct.pack('<ififfffi', 2, 80.0, 10, 80.0, 1000.0, 1000.0, 64.0, 0).ljust(308, b'\0'))
write('fuzz_system_calibration', 'started', part(struct.pack('<f', 250.0)) + part(b'\x00') + started.ljust(308, b'\0'))

# File operations: names taken up to "(n)" (n up to 15, or up to 127 with the top bit), flags (bit 0 a
# case twin, bit 1 a channel's test path in lower case, bit 2 with the folder in capitals, bit 3 a set-up
# test's own path), operations, names. An operation byte: bits 0-1 the kind (0 export, 1 delete, 2
# restore, 3 clear), bits 2-4 how many files of its list it marks less one, bits 5-7 where that run
# starts (0 the list's start to 7 its end); 8 files are marked in all.
def operation(kind, count, at):
    return kind | (count - 1) << 2 | at << 5


# Export a name and its case twin past the taken names, delete a test file (skipped), delete the twins
# into the bin past the taken names, restore two and clear one.
names = [b'123.krv', b'Abc.KRV', '测试桩.krv'.encode(), b'a*b.krv', b'x']
ops = bytes([operation(0, 2, 0), operation(1, 1, 4), operation(1, 2, 0), operation(2, 2, 0), operation(3, 1, 0)])
write('fuzz_file_operations', 'names', part(struct.pack('<H', 3)) + part(bytes([1, 3, 6, 8, 0])) + part(ops)
      + b''.join(part(n) for n in names[:4]) + names[4])
# One export and one delete past 127 taken names.
for kind, seed in ((0, 'taken'), (1, 'binfull')):
    write('fuzz_file_operations', seed, part(struct.pack('<H', 0x8000 | 127)) + part(b'\x00')
          + part(bytes([operation(kind, 1, 0)])) + part(b'full.krv') + part(b'') + part(b'') + part(b'') + b'')

# Pending-data list: flags (bit 0 a folder, bit 1 a running test's queue file, bit 2 named in lower
# case), then names and contents.
slots3 = b'OVER' + b'a' * 124 + b'GPRS' + b'b' * 124 + b'0000' + b'c' * 124 + record(b'd')
write('fuzz_pending_list', 'backslash', part(bytes([0, 2])) + part(b'\\1-P1.GPS') + part(slots3) + part(b'1-P1.GPS')
      + part(b'GPRS' * 64) + part(b'') + part(b'') + part(b'') + part(b'') + part(b'') + b'')
write('fuzz_pending_list', 'files', part(bytes([0, 6, 0, 1])) + part(b'T1-P1.GPS') + part(slots3) + part(b'T1-P1.gpsw')
      + part(slots3 + b'x' * 20) + part(b'*x.gps') + part(b'GPRS' * 32) + part(b'c.Gps') + part(b'') + b'')

# Upgrade list: flags (bit 0 a folder, bits 1-7 a size exponent), then names (".msi" added to a name
# whose first byte is odd).
write('fuzz_upgrade_list', 'files', part(bytes([2, 62, 0, 1, 40])) + part(b'Main3.3.9') + part(b'Big3.4.0.MSI')
      + part(b'*3.3.8.msi') + part(b'folder.msi') + part(b'notes.txt') + part(b'') + part(b'') + b'')
