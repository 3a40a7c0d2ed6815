#!/usr/bin/env python3
"""Writes LZFSE streams of every block kind from the format's definition alone.

The link's own encoder is not used: these streams stand for a peer's encoder. Each
stream decodes to expected.txt. Frequency tables use powers of two only, which keeps
the finite-state coding a plain shift of bits while staying a valid table.
Run from this folder: python3 make_streams.py
"""

import struct

TEXT = (b"Didid on the phone: the office is open. Hello, hello, hello! "
        b"The office is open and the office is calm; the phone is calm too.\n") * 3

# ------------------------------------------------------------------ helpers


def le32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def greedy_matches(data, min_match=4, max_l=315, max_m=2359, max_d=262139):
    """(literal run, match length, distance) triples from a greedy longest-match search."""
    out = []
    pos = lit_start = 0
    while pos < len(data):
        best_len = best_d = 0
        for start in range(max(0, pos - max_d), pos):
            n = 0
            while pos + n < len(data) and data[start + n] == data[pos + n] and n < max_m:
                n += 1
            if n > best_len:
                best_len, best_d = n, pos - start
        if best_len >= min_match:
            out.append((data[lit_start:pos], best_len, best_d))
            pos += best_len
            lit_start = pos
        else:
            pos += 1
    out.append((data[lit_start:], 0, 0))
    # Literal runs longer than one triple may carry are split.
    triples = []
    for lits, m, d in out:
        while len(lits) > max_l:
            triples.append((lits[:max_l], 0, 0))
            lits = lits[max_l:]
        triples.append((lits, m, d))
    return triples


class BitWriter:
    """Bits pushed in the order opposite to the reader's pulls, least significant first."""

    def __init__(self):
        self.accum = 0
        self.nbits = 0

    def push(self, n, value):
        assert 0 <= value < (1 << n) or n == 0 and value == 0
        self.accum |= value << self.nbits
        self.nbits += n

    def finish(self):
        nbytes = (self.nbits + 7) // 8
        body = self.accum.to_bytes(nbytes, "little") if nbytes else b""
        # Eight zero bytes ahead of the bits let the reader fill its window.
        return b"\0" * 8 + body, self.nbits - 8 * nbytes


def pow2_freqs(counts, nstates):
    """Powers of two summing to nstates for the symbols that occur."""
    used = [s for s, c in enumerate(counts) if c]
    freq = [0] * len(counts)
    for s in used:
        freq[s] = 1
    while sum(freq) < nstates:
        s = min(used, key=lambda x: (freq[x], -counts[x]))
        freq[s] *= 2
    assert sum(freq) == nstates
    return freq


class Coder:
    """Encoding side of one finite-state table whose frequencies are powers of two.

    The reader, at state offset[s] + j, yields s, pulls k = log2(N / f) bits and moves to
    (j << k) + bits; walking backwards, the state before a symbol follows from the state
    after it."""

    def __init__(self, freq, nstates):
        self.freq, self.n = freq, nstates
        self.offset, acc = [], 0
        for f in freq:
            self.offset.append(acc)
            acc += f

    def step(self, symbol, next_state):
        f = self.freq[symbol]
        k = (self.n // f).bit_length() - 1
        return self.offset[symbol] + (next_state >> k), k, next_state & ((1 << k) - 1)


L_EXTRA = [0] * 16 + [2, 3, 5, 8]
M_EXTRA = [0] * 16 + [3, 5, 8, 11]
D_EXTRA = [i // 4 for i in range(64)]


def bases(extra):
    out = [0]
    for i in range(1, len(extra)):
        out.append(out[-1] + (1 << extra[i - 1]))
    return out


L_BASE, M_BASE, D_BASE = bases(L_EXTRA), bases(M_EXTRA), bases(D_EXTRA)
assert L_BASE[16:] == [16, 20, 28, 60] and M_BASE[16:] == [16, 24, 56, 312]
assert D_BASE[4:9] == [4, 6, 8, 10, 12] and D_BASE[63] == 229372


def value_symbol(v, base, extra):
    for s in range(len(base) - 1, -1, -1):
        if base[s] <= v:
            assert v - base[s] < (1 << extra[s])
            return s
    raise ValueError(v)


# ------------------------------------------------------------------ LZFSE blocks (v1, v2)


def fse_block(data, v2):
    triples = greedy_matches(data)
    literals = b"".join(t[0] for t in triples)
    literals += b"\0" * (-len(literals) % 4)
    n_literals, n_matches = len(literals), len(triples)

    # Distances: a match gives its own; the closing literal-only triple repeats (code 0).
    coded = []
    for lits, m, d in triples:
        ls = value_symbol(len(lits), L_BASE, L_EXTRA)
        ms = value_symbol(m, M_BASE, M_EXTRA)
        dv = d if m else 0
        ds = value_symbol(dv, D_BASE, D_EXTRA)
        coded.append(((ls, len(lits) - L_BASE[ls]), (ms, m - M_BASE[ms]), (ds, dv - D_BASE[ds])))

    lit_counts = [0] * 256
    for b in literals:
        lit_counts[b] += 1
    l_counts, m_counts, d_counts = [0] * 20, [0] * 20, [0] * 64
    for (ls, _), (ms, _), (ds, _) in coded:
        l_counts[ls] += 1
        m_counts[ms] += 1
        d_counts[ds] += 1
    lit_freq = pow2_freqs(lit_counts, 1024)
    l_freq, m_freq, d_freq = pow2_freqs(l_counts, 64), pow2_freqs(m_counts, 64), pow2_freqs(d_counts, 256)

    # Literals: four interleaved states; the reader takes state 0..3 per group of four.
    lit = Coder(lit_freq, 1024)
    bits = BitWriter()
    states = [0, 0, 0, 0]
    for i in range(n_literals - 4, -1, -4):
        for q in (3, 2, 1, 0):
            states[q], k, b = lit.step(literals[i + q], states[q])
            bits.push(k, b)
    lit_payload, lit_bits = bits.finish()
    lit_states = states

    # L, M, D per triple; the reader pulls state bits and extra bits of each in one go.
    coders = [Coder(l_freq, 64), Coder(m_freq, 64), Coder(d_freq, 256)]
    extras = [L_EXTRA, M_EXTRA, D_EXTRA]
    bits = BitWriter()
    lmd = [0, 0, 0]
    for t in reversed(coded):
        for which in (2, 1, 0):
            sym, extra = t[which]
            lmd[which], k, b = coders[which].step(sym, lmd[which])
            vb = extras[which][sym]
            bits.push(k + vb, (b << vb) | extra)
    lmd_payload, lmd_bits = bits.finish()

    freqs = l_freq + m_freq + d_freq + lit_freq
    if not v2:
        header = b"bvx1" + struct.pack(
            "<IIIIIIi4HiHHH", len(data), len(lit_payload) + len(lmd_payload), n_literals, n_matches,
            len(lit_payload), len(lmd_payload), lit_bits, *lit_states, lmd_bits, *lmd)
        header += struct.pack("<360H", *freqs)
        header += b"\0" * 2  # the header's fields end at 770 bytes; its size is 772
        assert len(header) == 772
    else:
        w = BitWriter()
        for f in freqs:
            if f == 0:
                w.push(2, 0)
            elif f == 1:
                w.push(2, 2)
            elif f == 2:
                w.push(3, 1)
            elif f == 3:
                w.push(3, 5)
            elif f <= 7:
                w.push(5, 3 + 8 * (f - 4))
            elif f <= 23:
                w.push(8, 7 + ((f - 8) << 4))
            else:
                w.push(14, 15 + ((f - 24) << 4))
        nbytes = (w.nbits + 7) // 8
        table = w.accum.to_bytes(nbytes, "little")
        v0 = n_literals | len(lit_payload) << 20 | n_matches << 40 | (lit_bits + 7) << 60
        v1 = (lit_states[0] | lit_states[1] << 10 | lit_states[2] << 20 | lit_states[3] << 30
              | len(lmd_payload) << 40 | (lmd_bits + 7) << 60)
        v2w = (32 + len(table)) | lmd[0] << 32 | lmd[1] << 42 | lmd[2] << 52
        header = b"bvx2" + struct.pack("<IQQQ", len(data), v0, v1, v2w) + table
    return header + lit_payload + lmd_payload


# ------------------------------------------------------------------ LZVN block


def lzvn_block(data):
    out = bytearray()
    prev_d = None

    def literals(run):
        while run:
            chunk = run[:271]
            run = run[len(chunk):]
            if len(chunk) <= 15:
                out.append(0xE0 | len(chunk))  # small literal
            else:
                out.extend([0xE0, len(chunk) - 16])  # large literal
            out.extend(chunk)

    def repeat(m):
        while m:
            part = min(m, 271)
            if part <= 15:
                out.append(0xF0 | part)  # small match, previous distance
            else:
                out.extend([0xF0, part - 16])  # large match, previous distance
            m -= part

    for lits, m, d in greedy_matches(data, min_match=3, max_d=65535):
        literals(lits)
        if not m:
            continue
        if d == prev_d:
            repeat(m)
            continue
        first = min(m, 10)
        if d < 0x600:
            out.extend([(first - 3) << 3 | d >> 8, d & 0xFF])  # small distance
        else:
            out.extend([(first - 3) << 3 | 7, d & 0xFF, d >> 8])  # large distance
        prev_d = d
        repeat(m - first)
    out.extend(b"\x06" + b"\0" * 7)  # end of stream
    return b"bvxn" + le32(len(data)) + le32(len(out)) + bytes(out)


def raw_block(data):
    return b"bvx-" + le32(len(data)) + data


END = b"bvx$"

if __name__ == "__main__":
    streams = {
        "raw.lzfse": raw_block(TEXT) + END,
        "lzvn.lzfse": lzvn_block(TEXT) + END,
        "v1.lzfse": fse_block(TEXT, v2=False) + END,
        "v2.lzfse": fse_block(TEXT, v2=True) + END,
    }
    # One stream of every kind in turn, each block a part of the text.
    q = len(TEXT) // 4
    parts = [TEXT[:q], TEXT[q:2 * q], TEXT[2 * q:3 * q], TEXT[3 * q:]]
    streams["mixed.lzfse"] = (raw_block(parts[0]) + lzvn_block(parts[1]) + fse_block(parts[2], False)
                              + fse_block(parts[3], True) + END)
    for name, data in streams.items():
        with open(name, "wb") as f:
            f.write(data)
    with open("expected.txt", "wb") as f:
        f.write(TEXT)
