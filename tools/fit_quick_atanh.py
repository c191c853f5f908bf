#!/usr/bin/env python3
"""Minimax fit of P for the quick z terms (engines/scaled/FisherQuickTerms.inc).

atanh(s) = s + s^3 P(s^2); P is fitted so that the relative error of
s + s^3 P(s^2) against atanh(s) is smallest over 0 <= s <= SMAX (Remez
exchange, in 60-digit arithmetic), then its coefficients are rounded to
double and the error is measured again.

    tools/fit_quick_atanh.py SMAX TERMS

The kernels below 64-byte vectors use SMAX 0.201 and 5 terms; the 64-byte
ones a fit of the same kind over |s| up to about 0.1721 with 4 terms.
Needs mpmath (Debian: python3-mpmath).
"""

import sys

import mpmath as mp

mp.mp.dps = 60


def target(t):
    """(atanh(s) - s) / s^3 at t = s^2."""
    if t == 0:
        return mp.mpf(1) / 3
    s = mp.sqrt(t)
    return (mp.atanh(s) - s) / s**3


def weight(t):
    """Turns an error in P into a relative error of atanh(s)."""
    if t == 0:
        return mp.mpf(0)
    s = mp.sqrt(t)
    return s**3 / mp.atanh(s)


def horner(c, t):
    r = mp.mpf(0)
    for x in reversed(c):
        r = r * t + x
    return r


def error(c, t):
    return weight(t) * (horner(c, t) - target(t))


def fit(smax, terms, iterations=30, grid_size=4000):
    tmax = smax**2
    n = terms + 1
    reference = [tmax * (1 - mp.cos(mp.pi * (j + 0.5) / n)) / 2 for j in range(n)]
    reference[-1] = tmax
    grid = [tmax * (1 - mp.cos(mp.pi * k / grid_size)) / 2 for k in range(1, grid_size + 1)]
    for _ in range(iterations):
        # P(t_j) - target(t_j) = (-1)^j E / weight(t_j) at the reference points.
        a = mp.matrix(n, n)
        b = mp.matrix(n, 1)
        for j, t in enumerate(reference):
            for i in range(terms):
                a[j, i] = weight(t) * t**i
            a[j, terms] = -((-1) ** j)
            b[j] = weight(t) * target(t)
        x = mp.lu_solve(a, b)
        c = [x[i] for i in range(terms)]
        # New reference: the largest error of each run of one sign.
        values = [error(c, t) for t in grid]
        runs, run = [], [0]
        for k in range(1, len(grid)):
            if mp.sign(values[k]) == mp.sign(values[run[-1]]):
                run.append(k)
            else:
                runs.append(run)
                run = [k]
        runs.append(run)
        extremes = [max(r, key=lambda k: abs(values[k])) for r in runs]
        while len(extremes) > n:
            if abs(values[extremes[0]]) < abs(values[extremes[-1]]):
                extremes.pop(0)
            else:
                extremes.pop()
        if len(extremes) < n:
            break
        reference = [grid[k] for k in extremes]
    return c


def main():
    smax = mp.mpf(sys.argv[1]) if len(sys.argv) > 1 else mp.mpf("0.201")
    terms = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    rounded = [float(x) for x in fit(smax, terms)]
    tmax = smax**2
    worst = max(abs(error([mp.mpf(x) for x in rounded], tmax * k / 20000))
                for k in range(1, 20001))
    for x in rounded:
        print(x.hex())
    print(f"largest relative error of atanh(s), |s| <= {smax}: 2^{float(mp.log(worst, 2)):.2f}")


if __name__ == "__main__":
    main()
