"""Progress of a pairs run on stderr: a tqdm bar, or a plain text line where
tqdm is not installed. The engines call `report` on the calling thread about
ten times a second and once at the end. A run counts pairs, or for
significance its units of work (the correlogram, each trial, each group of
shifts, each surrogate), or on a cluster the surrogates that arrived. The
engines also pass the share of the run done, pieces of the pairs under way
counted too, so that a run of one or a few pairs moves before its first pair
is done."""

import sys


class _TextLine:
    def __init__(self, label, total, unit):
        self.label = label
        self.total = total
        self.unit = unit
        self.written = False

    def report(self, done, total, seconds, left, share=None):
        if share is None:
            share = done / total if total else 1.0
        percent = int(100 * share) if done < total else 100
        line = f"\r{self.label}: {done}/{total} {self.unit}s ({percent}%), {seconds:.1f} s"
        if 0 <= left and done < total:
            line += f", about {left:.0f} s left"
        sys.stderr.write(line + "   ")
        sys.stderr.flush()
        self.written = True

    def close(self):
        if self.written:
            sys.stderr.write("\n")
            sys.stderr.flush()


class _Bar:
    def __init__(self, tqdm, label, total, unit):
        self.bar = tqdm(total=total, desc=label, unit=unit, file=sys.stderr)

    def report(self, done, total, seconds, left, share=None):
        if total != self.bar.total:  # a run that counts its units of work
            self.bar.total = total
        # Whole units once they are done, their share before.
        if share is not None and done < total:
            done = max(done, round(share * total, 2))
        self.bar.n = done
        self.bar.refresh()

    def close(self):
        self.bar.close()


def progress_display(label, total, unit="pair"):
    try:
        from tqdm import tqdm
    except ImportError:
        return _TextLine(label, total, unit)
    return _Bar(tqdm, label, total, unit)
