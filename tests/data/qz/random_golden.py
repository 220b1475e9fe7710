#!/usr/bin/env python3
"""Reference values for the engine's subtractive random generator.

Written independently of the C++ code, straight from the generator's
definition, with Python's unbounded integers reduced to 32 bits by hand:

  seeding with x: s[54] = x; a = x, b = 1; for k = 1..54:
      s[(21 k) mod 55] = b; (a, b) = (b, a - b)      (32-bit wrap-around)
  s[0] keeps its value (0 in a fresh process); i = 0, j = 31;
  165 numbers are drawn and thrown away.
  next number: i = (i + 1) mod 55, j = (j + 1) mod 55,
      s[i] = s[i] - s[j] (wrap-around), result s[i] as unsigned.
  an unseeded generator seeds itself with 608135816 first.
  below(n) = floor(next * n / 2**32); real() = next / 2**32.
  training sample of p percent of n records: hold = n - p * n // 100;
  for j = 0..n-1: when below(n - j) < hold, record j is held out, hold -= 1.

Run it to regenerate random_golden.txt:
    python3 random_golden.py > random_golden.txt
"""

MASK = 0xFFFFFFFF


class Generator:
    def __init__(self):
        self.s = [0] * 55
        self.i = -1
        self.j = -1

    def seed(self, x):
        x &= MASK
        self.s[54] = x
        a, b = x, 1
        for k in range(1, 55):
            self.s[(21 * k) % 55] = b
            a, b = b, (a - b) & MASK
        self.i, self.j = 0, 31
        for _ in range(165):
            self.next()

    def next(self):
        if self.i < 0 or self.j < 0:
            self.seed(608135816)
        self.i = (self.i + 1) % 55
        self.j = (self.j + 1) % 55
        self.s[self.i] = (self.s[self.i] - self.s[self.j]) & MASK
        return self.s[self.i]


def main():
    g = Generator()
    print("# default seed (first use without seeding): 20 numbers")
    print("default", " ".join(str(g.next()) for _ in range(20)))
    g = Generator()
    g.seed(12345)
    print("# seed 12345 in a fresh process: 20 numbers")
    print("seed12345", " ".join(str(g.next()) for _ in range(20)))
    g = Generator()
    g.seed(12345)
    print("# seed 12345, then below(n) for n = 1, 2, 3, 10, 100, 1000, 65536, 4294967295")
    ns = [1, 2, 3, 10, 100, 1000, 65536, 4294967295]
    print("below12345", " ".join(str((g.next() * n) >> 32) for n in ns))
    g = Generator()
    g.seed(7)
    print("# seed 7: raw numbers whose real() values are next/2**32 (10 numbers)")
    print("seed7", " ".join(str(g.next()) for _ in range(10)))
    # A second seeding later in the same run starts from an s[0] that was
    # left over, so its sequence differs from a fresh one.
    g = Generator()
    g.seed(12345)
    for _ in range(100):
        g.next()
    g.seed(12345)
    print("# seed 12345, 100 draws, seed 12345 again: 20 numbers")
    print("reseed12345", " ".join(str(g.next()) for _ in range(20)))
    g = Generator()
    g.seed(99)
    n, p = 50, 70
    hold = n - p * n // 100
    held = []
    for j in range(n):
        if (g.next() * (n - j)) >> 32 < hold:
            held.append(j)
            hold -= 1
    print("# seed 99 in a fresh process, 70 percent of 50 records: held-out records")
    print("partition99", " ".join(str(j) for j in held))


if __name__ == "__main__":
    main()
