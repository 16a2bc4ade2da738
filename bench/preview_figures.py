#!/usr/bin/env python3
"""The preview helper from its start to its image, on two builds side by side:

    bench/preview_figures.py <before corvanelle-preview> <after corvanelle-preview> [runs]

The document reaches the helper as the application sends it: through a pipe, in the pieces the
pipe takes (and, for comparison, from a file). Runs of the two builds alternate; each figure is
the median. A typical signature, 3 MB of text and a signature with a 3 MB inline logo. Prints
the load average before and after, since the figures mean little on a busy machine."""
import base64
import os
import random
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HEAD = (b'<!doctype html><meta charset="utf-8"><meta name="color-scheme" content="light">\n'
        b'<style>html,body{margin:0;background:#fff}'
        b'body{padding:14px;font:13px -apple-system,Helvetica,sans-serif}</style>\n')
TYPICAL = HEAD + (
    '<table><tr><td style="padding-right:12px;border-right:2px solid #0a6">'
    '<b style="font-size:15px">Ann Example</b><br>'
    '<span style="color:#666">Head of Sales \u00b7 Example Ltd</span></td>'
    '<td style="padding-left:12px"><a href="mailto:ann@example.com">ann@example.com</a><br>'
    '+44 20 7946 0000</td></tr></table>').encode()
TEXT = HEAD + b'<p>Ann Example</p><p>Head of Sales</p><p>' + b'Ann Example ' * 250_000 + b'</p>'


def noise_png(side):
    """A PNG of random pixels, which compression cannot shrink."""
    rng = random.Random(42)
    rows = b''.join(b'\0' + rng.randbytes(side * 3) for _ in range(side))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 1)) + chunk(b'IEND', b''))


LOGO = HEAD + (b'<b>Ann Example</b><br><img width=120 height=40 src="data:image/png;base64,' +
               base64.b64encode(noise_png(820)) + b'"><p>Head of Sales</p>')


def once(helper, document, from_file, work, environment):
    arguments = [helper, '--width', '404', '--height', '130', '--scale', '1']
    if from_file:
        path = os.path.join(work, 'document.html')
        with open(path, 'wb') as out:
            out.write(document)
        with open(path, 'rb') as source:
            start = time.monotonic()
            run = subprocess.run(arguments, stdin=source, capture_output=True, env=environment)
    else:
        start = time.monotonic()
        run = subprocess.run(arguments, input=document, capture_output=True, env=environment)
    seconds = time.monotonic() - start
    if run.returncode != 0 or not run.stdout.startswith(b'\x89PNG'):
        return None, run.stderr.decode(errors='replace').strip().splitlines()[-1:]
    return seconds, None


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    before, after = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 5
    # What the application passes on to the helper; the engine needs its sandbox off as root.
    environment = {k: v for k, v in os.environ.items()
                   if k in ('HOME', 'PATH', 'LANG', 'LANGUAGE', 'TMPDIR', 'XDG_RUNTIME_DIR') or k.startswith('LC_')}
    if os.geteuid() == 0:
        environment['QTWEBENGINE_DISABLE_SANDBOX'] = '1'
    print('load average at the start:', open('/proc/loadavg').read().strip())
    print('%-40s | %-24s | %-24s' % ('start to image (median; failed runs)', 'before', 'after'))
    cases = (('typical signature, piped', TYPICAL, False),
             ('3 MB of text, piped', TEXT, False),
             ('3 MB of text, from a file', TEXT, True),
             ('3 MB inline logo (%d KB), piped' % (len(LOGO) // 1024), LOGO, False))
    with tempfile.TemporaryDirectory() as work:
        for name, document, from_file in cases:
            times = {before: [], after: []}
            failures = {before: 0, after: 0}
            for _ in range(runs):
                for helper in (before, after):
                    seconds, _ = once(helper, document, from_file, work, environment)
                    if seconds is None:
                        failures[helper] += 1
                    else:
                        times[helper].append(seconds)

            def cell(helper):
                median = '%.2f s' % statistics.median(times[helper]) if times[helper] else 'none'
                return '%s (%d failed)' % (median, failures[helper]) if failures[helper] else median
            print('%-40s | %-24s | %-24s' % (name, cell(before), cell(after)))
    print('load average at the end:', open('/proc/loadavg').read().strip())


if __name__ == '__main__':
    main()
