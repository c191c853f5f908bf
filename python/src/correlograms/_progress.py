"""Progress of a pairs run on stderr: a tqdm bar, or a plain text line where
tqdm is not installed. The engines call `report` on the calling thread about
ten times a second and once at the end."""

import sys


class _TextLine:
    def __init__(self, label, total):
        self.label = label
        self.total = total
        self.written = False

    def report(self, done, total, seconds, left):
        percent = 100 * done // total if total else 100
        line = f"\r{self.label}: {done}/{total} pairs ({percent}%), {seconds:.1f} s"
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
    def __init__(self, tqdm, label, total):
        self.bar = tqdm(total=total, desc=label, unit="pair", file=sys.stderr)

    def report(self, done, total, seconds, left):
        self.bar.update(done - self.bar.n)

    def close(self):
        self.bar.close()


def progress_display(label, total):
    try:
        from tqdm import tqdm
    except ImportError:
        return _TextLine(label, total)
    return _Bar(tqdm, label, total)
