#!/usr/bin/env python3
"""End-to-end batches on Windows code under Wine, compared with the Linux build.

Each batch runs twice against one sample store on 127.0.0.1 (served by the Linux `mardel serve`):
with the Linux `mardel` and libtarvo.so, and with the Windows `mardel.exe` and tarvo.dll under
Wine. The output files must be equal byte for byte (or both absent), and so must the exit
status and what mardel prints. The messages the plug-in shows must be the expected ones: on
Linux they are lines on stderr, on Windows message boxes, which tarvo_clicker answers and logs
(title, icon, text) the way a user would see them.

The store is the bundled sample store plus a few pages of this test's own: a search page whose
product page is missing, one whose product page is not UTF-8, one that links to an address that
refuses connections, and one without the search result marker that is a product page itself.

Batches against a copy of the sample store whose markers are renamed show that the [Markers] of a
tarvo.ini beside the DLL bring back the sample store's books, and tarvo-doctor.exe beside the DLL
is run against that store without and with the set.

The page cache in tarvo.dll: a batch with --cache-days, then the same batch with its store down,
both giving the Linux output of the batch without the cache.

Last, the stop-button batch: the test host (tests/windows/stop_host.cpp, a mardel.exe of its own)
presses the wait window's stop button during a batch and runs the next batch in the same process.

Where 32-bit programs run only through a user-mode emulator (about a minute for each Wine process
to start), `--batch NAME` runs only the batches named (the stop-button batch always runs), and
`--timeout` gives every Windows process more time.
"""
import argparse
import dataclasses
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SAMPLE_CODES = ['9784861203312', '4877359702', '9784801541542', '9784792214043', '9784884326661',
                '9784833100496', '9784754060749', '481579840001930880', '97847706354881920193006803',
                '9784846280963']

NOT_CONNECTED = 'インターネットに接続されていません'


def failed_lookups(count, code, page, cause=''):
    """The plug-in's summary of the codes whose pages could not be downloaded."""
    first = f'{code} {page}' + (f': {cause}' if cause else '')
    return re.escape(f'{count}件のコードはページをダウンロードできず、検索できませんでした（最初: {first}）')
TITLE_OF_ERRORS = None  # the system's own title, whatever the language: checked to differ from the program's


def isbn13(body12):
    total = sum(int(d) * (1 if i % 2 == 0 else 3) for i, d in enumerate(body12))
    return body12 + str((10 - total % 10) % 10)


# Codes of this test's own pages (valid ISBN-13, so that the host's check passes them).
MISSING_PRODUCT = isbn13('978499999001')
NOT_UTF8 = isbn13('978499999002')
PRODUCT_UNREACHABLE = isbn13('978499999003')
NO_MARKER = isbn13('978499999004')
NOT_IN_STORE = isbn13('978499999005')
BAD_CHECK_DIGIT = '9784861203313'


@dataclasses.dataclass
class Message:
    icon: str      # "plain" (the plain message dialog) or "error" (the error box)
    pattern: str   # a regular expression the whole text must match


@dataclasses.dataclass
class Batch:
    name: str
    codes: list
    dictionaries: bool = True
    # 'sample', 'closed' (refuses connections), 'ini' (from tarvo.ini), 'password' (the sample store
    # with user:password@ in its address), 'environment' (TARVO_STORE_URL of `environment`) or
    # 'renamed' (the sample store with its markers renamed)
    store: str = 'sample'
    markers: str = ''                # [Markers] lines of tarvo.ini beside the plug-in (UTF-8 here, Shift-JIS on disk)
    same_as: str = ''                # a batch whose output this one's must equal, the store's address aside
    setting_ini: str = ''            # Setting.ini beside the host program, UTF-8 here, Shift-JIS on disk
    messages: list = dataclasses.field(default_factory=list)
    corrupt_dictionary: bool = False  # AuthDB.dat is a folder (no dictionary file there)
    windows_only_host: str = ''      # run only on Windows, with the host program under this name
    scratch_folder: bool = False     # a folder stands where Temp.html goes
    windows_output: bytes = None     # the output file a Windows-only batch leaves (None: no file)
    environment: dict = dataclasses.field(default_factory=dict)  # variables set for both programs
    tarvo_ini: str = ''              # more lines of tarvo.ini's [Store] (store 'ini', or alone)
    # The user's own files as an editor may leave them: a dictionary's new bytes made from the
    # sample's (name -> function of its bytes), Setting.ini's bytes as they are on disk, and
    # dictionaries of this many bytes of nothing (name -> size: a sparse file).
    edit_dictionaries: dict = dataclasses.field(default_factory=dict)
    setting_ini_bytes: bytes = None
    sized_dictionaries: dict = dataclasses.field(default_factory=dict)
    library: str = ''                # --library for both programs, with the stand-in beside the store


def as_utf8(sjis, mark=False):
    """A Shift-JIS file of the user's as an editor that writes UTF-8 saves it."""
    return (b'\xef\xbb\xbf' if mark else b'') + sjis.decode('cp932').encode('utf-8')


TOO_LARGE = 64 * 1024 * 1024 + 1  # a byte over the most a dictionary may hold


BATCHES = [
    Batch('sample books', SAMPLE_CODES),
    Batch('without dictionaries', SAMPLE_CODES, dictionaries=False),
    Batch('settings beside the host', SAMPLE_CODES[:3],
          setting_ini='[Entry]\r\nPurachaseSet=未購入\r\nTaxSet=1\r\nReadSet="未読"\r\n'),
    Batch('store address from tarvo.ini', SAMPLE_CODES[7:], store='ini'),
    Batch('codes skipped one by one',
          [BAD_CHECK_DIGIT, NOT_IN_STORE, SAMPLE_CODES[1], MISSING_PRODUCT, NO_MARKER, SAMPLE_CODES[8]],
          messages=[Message('plain', failed_lookups(1, MISSING_PRODUCT, '商品ページ'))]),
    Batch('page that is not UTF-8 after a found book', [SAMPLE_CODES[0], NOT_UTF8, SAMPLE_CODES[2]],
          messages=[Message('plain', re.escape('UTF-8 Unknown code.'))]),
    Batch('product address unreachable after a found book', [SAMPLE_CODES[0], PRODUCT_UNREACHABLE, SAMPLE_CODES[2]],
          messages=[Message('plain', failed_lookups(1, PRODUCT_UNREACHABLE, '商品ページ', 'address not reachable'))]),
    Batch('store unreachable', SAMPLE_CODES[:2], store='closed',
          messages=[Message('plain', re.escape(NOT_CONNECTED))]),
    Batch('folder in place of a dictionary', SAMPLE_CODES[:2], corrupt_dictionary=True),
    # The address's password is used for the downloads, and shown nowhere.
    Batch('password in the store address', SAMPLE_CODES[:3], store='password'),
    Batch('store address with a space', SAMPLE_CODES[:2], store='environment',
          environment={'TARVO_STORE_URL': 'http://alice:S3cret@127.0.0.1 x'},
          messages=[Message('plain', re.escape('Store address "http://127.0.0.1 x" (TARVO_STORE_URL): '
                                               'a space or control character; no code is looked up'))]),
    Batch('number settings that will not do', SAMPLE_CODES[:2],
          environment={'TARVO_MIN_INTERVAL_MS': '1.5', 'TARVO_DOWNLOAD_TIMEOUT': 'abc'},
          messages=[Message('plain', re.escape('Setting TARVO_MIN_INTERVAL_MS=1.5: not a whole number (milliseconds); '
                                               '0 ms is used')),
                    Message('plain', re.escape('Setting TARVO_DOWNLOAD_TIMEOUT=abc: not a whole number (seconds); '
                                               '60 s is used'))]),
    Batch('MinIntervalMs out of range', SAMPLE_CODES[:2], tarvo_ini='MinIntervalMs=15000000\r\n',
          messages=[Message('plain', r'Setting MinIntervalMs=15000000 in .*tarvo\.ini: not in range 0 to 600000 '
                                     r'\(milliseconds\); 0 ms is used')]),
    Batch('host program not found', SAMPLE_CODES[:1], windows_only_host='host.exe',
          # One box: once the host program is missing, every function would be missing too.
          messages=[Message('error', r'.*\\mardel\.exeがありません。')]),
    # Windows only: the system's words for the folder differ from Linux's, and mardel prints them.
    Batch('folder in place of Temp.html', SAMPLE_CODES[:2], windows_only_host='mardel.exe', scratch_folder=True,
          windows_output=b'',
          messages=[Message('plain', r'データフォルダに書き込めません: Z:\\.*\\windows-data\\ \(Temp\.html: .+\)')]),
    # The user's own files: saved as UTF-8 they give the books the Shift-JIS files give; a lone
    # lead byte or a NUL in them never costs a line its 68 columns; one over 64 MB ends the batch
    # before its first code.
    Batch('dictionaries and settings saved as UTF-8', SAMPLE_CODES,
          edit_dictionaries={'AuthDB.dat': as_utf8, 'PubDB.dat': lambda b: as_utf8(b, mark=True),
                             'LabelsDB.dat': as_utf8},
          setting_ini_bytes=as_utf8('[Entry]\r\nPurachaseSet=未購入\r\nReadSet=未読\r\n'.encode('cp932'), mark=True)),
    Batch('lone lead bytes and a NUL in the user files', SAMPLE_CODES[:3],
          edit_dictionaries={'PubDB.dat': lambda b: '|86|北斗'.encode('cp932') + b'\x81,\x00' + b},
          setting_ini_bytes=b'[Entry]\r\nPurachaseSet=\x81"x"\r\nReadSet=\x9f\r\n'),
    Batch('dictionary over 64 MB', SAMPLE_CODES[:2], sized_dictionaries={'LabelsDB.dat': TOO_LARGE},
          messages=[Message('plain', r'.*LabelsDB\.dat: too large: more than 64 MB, the most a dictionary may hold')]),
]

# Books the sample store does not have, which the library's stand-in beside it holds.
LIBRARY_ONLY = ['9784896312041', '9784877354121']

BATCHES += [
    # Off: the sample batch as it is; both: the two books the store lacks come from the library,
    # and the store's books gain the readings they lacked.
    Batch('library off', SAMPLE_CODES, library='off', same_as='sample books'),
    Batch('library for what the store lacks and for readings', SAMPLE_CODES + LIBRARY_ONLY, library='both'),
]

# The sample store's markers renamed as a store renames them, each with its key in [Markers].
RENAMES = [('Title', '<h1 class="stTitle">', '<h1 class="bkTitle">'),
           ('AuthorBlock', '<p class="stAuthor"><span>', '<p class="bkAuthor"><span>'),
           ('Price', '<span class="stPrice">', '<span class="bkPrice">'),
           ('Cover', 'image/webp', 'image/avif'),
           ('Label', 'レーベル', 'ブランド')]
MARKERS = ''.join(f'{key}={to}\r\n' for key, _, to in RENAMES)

BATCHES += [
    # Every page lacks its title line: no book, no message.
    Batch('renamed markers without overrides', SAMPLE_CODES, store='renamed'),
    Batch('renamed markers followed by tarvo.ini', SAMPLE_CODES, store='renamed', markers=MARKERS,
          same_as='sample books'),
    Batch('unknown marker key', SAMPLE_CODES[:2], markers='Titel=x\r\n',
          messages=[Message('plain', re.escape('tarvo.ini [Markers] Titel: no such marker key; ignored'))]),
]

STOP_CODES = [SAMPLE_CODES[0], SAMPLE_CODES[2], SAMPLE_CODES[3]]


def windows_path(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def closed_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def make_store(sample_store, root, closed):
    shutil.copytree(sample_store, root)
    search = open(os.path.join(sample_store, 'search', '9784861203312.html'), encoding='utf-8').read()
    product = open(os.path.join(sample_store, 'product', '30418276.html'), 'rb').read()

    def add_search(code, link):
        with open(os.path.join(root, 'search', code + '.html'), 'w', encoding='utf-8') as f:
            f.write(search.replace('/product/30418276.html', link))

    add_search(MISSING_PRODUCT, '/product/90000001.html')
    add_search(NOT_UTF8, '/product/90000002.html')
    add_search(PRODUCT_UNREACHABLE, f'http://127.0.0.1:{closed}/product/30418276.html')
    broken = product.replace('</title>'.encode(), b'\xff</title>', 1)
    assert broken != product
    open(os.path.join(root, 'product', '90000002.html'), 'wb').write(broken)
    # No search result marker: the page itself is read as the product page.
    open(os.path.join(root, 'search', NO_MARKER + '.html'), 'wb').write(product)


def make_renamed_store(sample_store, root):
    shutil.copytree(sample_store, root)
    product = os.path.join(root, 'product')
    for name in os.listdir(product):
        page = open(os.path.join(product, name), encoding='utf-8').read()
        for _, old, new in RENAMES:
            page = page.replace(old, new)
        open(os.path.join(product, name), 'w', encoding='utf-8').write(page)


class Store:
    def __init__(self, mardel, root):
        self.process = subprocess.Popen([mardel, 'serve', '--sample-dir', root], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        line = self.process.stdout.readline()
        match = re.search(r'at (http://127\.0\.0\.1:\d+)', line)
        if not match:
            self.process.kill()
            raise RuntimeError('the sample store did not start: ' + line)
        self.url = match.group(1)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Clicker:
    """tarvo_clicker under Wine: answers message boxes and logs them."""

    def __init__(self, wine_run, exe, work):
        self.log = os.path.join(work, 'boxes.log')
        self.stop_file = os.path.join(work, 'clicker.stop')
        open(self.log, 'wb').close()
        self.seen = 0
        self.process = subprocess.Popen([wine_run, exe, windows_path(self.log), windows_path(self.stop_file)])

    def new_boxes(self):
        lines = open(self.log, encoding='utf-8').read().splitlines()
        fresh = lines[self.seen:]
        self.seen = len(lines)
        return [tuple(line.split('\t', 2)) for line in fresh]

    def stop(self):
        open(self.stop_file, 'w').close()
        try:
            self.process.wait(timeout=180)
        except subprocess.TimeoutExpired:
            self.process.kill()


OUTPUT_FOLDER = None  # where run() takes a program's output: the run's own work folder


def run(command, env, timeout=120):
    """Runs a program to its end, its output taken through files: Wine's services and drivers,
    started on demand by a batch's program, inherit its output and live on with the Wine server,
    so a pipe would never reach its end and the batch would wait for ever."""
    start = time.monotonic()
    with tempfile.TemporaryFile(dir=OUTPUT_FOLDER) as out, tempfile.TemporaryFile(dir=OUTPUT_FOLDER) as err:
        finished = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env, timeout=timeout)
        out.seek(0)
        err.seek(0)
        done = subprocess.CompletedProcess(command, finished.returncode, out.read(), err.read())
    return done, time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    for name in ('linux-build', 'mardel-exe', 'plugin-dll', 'stop-host', 'clicker', 'wine-run', 'sample', 'work'):
        parser.add_argument('--' + name, required=True)
    parser.add_argument('--doctor-exe', help='tarvo-doctor.exe, checked against the renamed store')
    parser.add_argument('--batch', action='append', default=[], help='run only this batch (repeatable)')
    parser.add_argument('--timeout', type=int, default=120, help='seconds each Windows process may take')
    args = parser.parse_args()
    unknown = [name for name in args.batch if name not in [b.name for b in BATCHES]]
    if unknown:
        print(f'no such batch: {", ".join(unknown)}')
        return 2
    batches = [b for b in BATCHES if not args.batch or b.name in args.batch]
    began = time.monotonic()

    linux_mardel = os.path.join(args.linux_build, 'host', 'mardel')
    linux_plugin = os.path.join(args.linux_build, 'host', 'libtarvo.so')
    for path in (linux_mardel, linux_plugin):
        if not os.path.exists(path):
            print(f'{path} is missing: build the Linux preset first (make linux)')
            return 1
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    global OUTPUT_FOLDER
    OUTPUT_FOLDER = args.work
    closed = closed_port()
    make_store(os.path.join(args.sample, 'store'), os.path.join(args.work, 'store'), closed)
    store = Store(linux_mardel, os.path.join(args.work, 'store'))
    make_renamed_store(os.path.join(args.sample, 'store'), os.path.join(args.work, 'renamed-store'))
    renamed = Store(linux_mardel, os.path.join(args.work, 'renamed-store'))
    outputs = {}  # each batch's Linux output, for the batches that must match another
    clicker = Clicker(args.wine_run, args.clicker, args.work)
    # The Wine server is running before the first batch, started with no pipe of ours: one that
    # a batch's program started would keep that program's output pipes open after it ended, and
    # the batch would wait for ever. The clicker, a client until the end, keeps it running.
    subprocess.run([args.wine_run, 'cmd', '/c', 'exit'], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=args.timeout, check=False)
    env = {k: v for k, v in os.environ.items() if k != 'TARVO_STORE_URL'}
    failures = []
    timings = []

    def host_folder(tag, batch):
        """A folder with the program and the plug-in (copied: Setting.ini belongs beside the program)."""
        folder = os.path.join(args.work, 'hosts', f'{tag}-{BATCHES.index(batch)}')
        os.makedirs(folder)
        if tag == 'linux':
            shutil.copy2(linux_mardel, folder)
            shutil.copy2(linux_plugin, folder)
            program = os.path.join(folder, 'mardel')
        else:
            program = os.path.join(folder, batch.windows_only_host or 'mardel.exe')
            shutil.copy2(args.mardel_exe, program)
            shutil.copy2(args.plugin_dll, folder)
        if batch.setting_ini:
            open(os.path.join(folder, 'Setting.ini'), 'wb').write(batch.setting_ini.encode('cp932'))
        if batch.setting_ini_bytes is not None:
            open(os.path.join(folder, 'Setting.ini'), 'wb').write(batch.setting_ini_bytes)
        ini = ''
        if batch.store == 'ini' or batch.tarvo_ini:
            ini = '[Store]\r\n' + (f'BaseUrl={store.url}\r\n' if batch.store == 'ini' else '') + batch.tarvo_ini
        if batch.markers:
            ini += '[Markers]\r\n' + batch.markers
        if ini:
            open(os.path.join(folder, 'tarvo.ini'), 'wb').write(ini.encode('cp932'))
        return program

    try:
        for batch in batches:
            folder = os.path.join(args.work, re.sub(r'\W+', '-', batch.name))
            results = {}
            for tag in ('linux', 'windows'):
                if tag == 'linux' and batch.windows_only_host:
                    continue
                data = os.path.join(folder, tag + '-data')
                os.makedirs(data)
                if batch.dictionaries:
                    for name in os.listdir(os.path.join(args.sample, 'data')):
                        if name.endswith('.dat'):
                            shutil.copy2(os.path.join(args.sample, 'data', name), data)
                for name, edit in batch.edit_dictionaries.items():
                    file = os.path.join(data, name)
                    content = edit(open(file, 'rb').read())
                    open(file, 'wb').write(content)
                for name, size in batch.sized_dictionaries.items():
                    with open(os.path.join(data, name), 'wb') as f:
                        f.truncate(size)
                if batch.corrupt_dictionary:
                    os.remove(os.path.join(data, 'AuthDB.dat'))
                    os.makedirs(os.path.join(data, 'AuthDB.dat'))
                if batch.scratch_folder:
                    os.makedirs(os.path.join(data, 'Temp.html'))
                out = os.path.join(folder, tag + '-out.txt')
                program = host_folder(tag, batch)
                path = windows_path if tag == 'windows' else (lambda p: p)
                command = [program, 'lookup', '--data-dir', path(data), '--out', path(out)]
                if batch.store == 'sample':
                    command += ['--store', store.url]
                elif batch.store == 'closed':
                    command += ['--store', f'http://127.0.0.1:{closed}']
                elif batch.store == 'password':
                    command += ['--store', store.url.replace('http://', 'http://alice:S3cret@')]
                elif batch.store == 'renamed':
                    command += ['--store', renamed.url]
                if batch.library:
                    command += ['--library', batch.library, '--library-url', store.url]
                command += batch.codes
                if tag == 'windows':
                    command = [args.wine_run] + command
                done, seconds = run(command, dict(env, **batch.environment), args.timeout if tag == 'windows' else 120)
                timings.append((f'{batch.name} ({tag})', seconds))
                output = open(out, 'rb').read() if os.path.exists(out) else None
                results[tag] = (done, output)
                # A password in an address is never shown: not in a record, a message or a report.
                for what, text in (('output file', output or b''), ('stdout', done.stdout), ('stderr', done.stderr)):
                    if b'S3cret' in text:
                        failures.append(f'[{batch.name}] the password is in the {what} on {tag}')

            done, output = results['windows']
            boxes = clicker.new_boxes()
            where = f'[{batch.name}]'
            if 'linux' in results:
                outputs[batch.name] = results['linux'][1]
            if batch.same_as in outputs:
                wanted = outputs[batch.same_as]
                if output is None or wanted is None or \
                        output.replace(renamed.url.encode(), store.url.encode()) != wanted:
                    failures.append(f'{where} output differs from that of [{batch.same_as}]; see {folder}')
            if 'linux' in results:
                linux_done, linux_output = results['linux']
                if output != linux_output:
                    failures.append(f'{where} output files differ (Linux {describe(linux_output)}, '
                                    f'Windows {describe(output)}); see {folder}')
                if done.returncode != linux_done.returncode:
                    failures.append(f'{where} exit status {done.returncode} on Windows, {linux_done.returncode} on Linux')
                if done.stdout.replace(b'\r\n', b'\n') != linux_done.stdout:
                    failures.append(f'{where} mardel printed other things:\n--- Linux\n'
                                    f'{linux_done.stdout.decode(errors="replace")}\n--- Windows\n'
                                    f'{done.stdout.decode(errors="replace")}')
                stderr = linux_done.stderr.decode('utf-8', errors='replace').splitlines()
                at = 0
                for m in batch.messages:
                    while at < len(stderr) and not re.fullmatch(m.pattern, stderr[at]):
                        at += 1
                    if at == len(stderr):
                        failures.append(f'{where} Linux did not show the message /{m.pattern}/; stderr: {stderr}')
                        break
                    at += 1
            elif output != batch.windows_output:
                failures.append(f'{where} output file: {describe(output)}, expected {describe(batch.windows_output)}')
            program_title = os.path.splitext(batch.windows_only_host or 'mardel.exe')[0]
            if len(boxes) != len(batch.messages):
                failures.append(f'{where} Windows showed {boxes}, expected {[m.pattern for m in batch.messages]}')
            else:
                for (title, icon, text), m in zip(boxes, batch.messages):
                    wanted_title_ok = (title == program_title) if m.icon == 'plain' else (title != program_title)
                    if icon != m.icon or not re.fullmatch(m.pattern, text) or not wanted_title_ok:
                        failures.append(f'{where} Windows box "{title}" ({icon}) "{text}", '
                                        f'expected a {m.icon} box matching /{m.pattern}/')

        # The stop button, in one process of the test host.
        folder = os.path.join(args.work, 'stop')
        data = os.path.join(folder, 'data')
        shutil.copytree(os.path.join(args.sample, 'data'), data)
        reference = os.path.join(folder, 'linux-out.txt')
        done, seconds = run([linux_mardel, 'lookup', '--data-dir', data, '--out', reference, '--store', store.url]
                            + STOP_CODES, env)
        timings.append(('stop reference (linux)', seconds))
        first, second = os.path.join(folder, 'first.txt'), os.path.join(folder, 'second.txt')
        stop_env = dict(env, TARVO_STORE_URL=store.url)
        done, seconds = run([args.wine_run, args.stop_host, windows_path(args.plugin_dll), windows_path(data) + '\\',
                             windows_path(first), windows_path(second)] + STOP_CODES, stop_env, args.timeout)
        timings.append(('stop button (windows)', seconds))
        if done.returncode != 0:
            failures.append('[stop button] ' + done.stderr.decode(errors='replace').strip())
        lines = open(reference, 'rb').read().split(b'\r\n')
        if len(lines) != len(STOP_CODES) + 1:
            failures.append(f'[stop button] the Linux reference found {len(lines) - 1} books, not {len(STOP_CODES)}')
        # The press comes while the second code is checked; its download sees it and ends, so
        # the batch keeps the first book only.
        expected_first = lines[0] + b'\r\n'
        if not os.path.exists(first) or open(first, 'rb').read() != expected_first:
            failures.append('[stop button] the stopped batch did not keep exactly the first book')
        if not os.path.exists(second) or open(second, 'rb').read() != open(reference, 'rb').read():
            failures.append('[stop button] the batch after the stop did not look every code up')
        extra = clicker.new_boxes()
        if extra:
            failures.append(f'[stop button] message boxes: {extra}')
        if args.doctor_exe:
            failures += check_doctor(args, env, renamed, timings)
        failures += check_cache(args, env, linux_mardel, clicker, timings)
    finally:
        clicker.stop()
        store.stop()
        renamed.stop()

    for name, seconds in timings:
        print(f'{seconds:6.2f} s  {name}')
    print(f'{time.monotonic() - began:6.2f} s  in all, {len(batches)} batches and the stop button')
    for f in failures:
        print('FAILED ' + f)
    return 1 if failures else 0


def check_cache(args, env, linux_mardel, clicker, timings):
    """The page cache of tarvo.dll: a batch with --cache-days fills it (a code listed twice once),
    and the same batch again runs with the store down; both output files equal the Linux one of
    a batch without the cache."""
    failures = []
    folder = os.path.join(args.work, 'cache')
    host = os.path.join(folder, 'host')
    os.makedirs(host)
    shutil.copy2(args.mardel_exe, host)
    shutil.copy2(args.plugin_dll, host)
    linux_data, windows_data = os.path.join(folder, 'linux-data'), os.path.join(folder, 'windows-data')
    for data in (linux_data, windows_data):
        shutil.copytree(os.path.join(args.sample, 'data'), data)
    codes = SAMPLE_CODES[:4] + [SAMPLE_CODES[0]]
    store = Store(linux_mardel, os.path.join(args.work, 'store'))
    try:
        reference = os.path.join(folder, 'linux-out.txt')
        done, seconds = run([linux_mardel, 'lookup', '--data-dir', linux_data, '--out', reference,
                             '--store', store.url] + codes, env)
        timings.append(('cache reference (linux)', seconds))
        wanted = open(reference, 'rb').read() if os.path.exists(reference) else None
        for name in ('filled', 'store down'):
            if name == 'store down':
                store.stop()
            out = os.path.join(folder, re.sub(r'\W+', '-', name) + '.txt')
            done, seconds = run([args.wine_run, os.path.join(host, 'mardel.exe'), 'lookup', '--data-dir',
                                 windows_path(windows_data), '--out', windows_path(out), '--store', store.url,
                                 '--cache-days', '1'] + codes, env, args.timeout)
            timings.append((f'cache {name} (windows)', seconds))
            output = open(out, 'rb').read() if os.path.exists(out) else None
            if done.returncode != 0 or wanted is None or output != wanted:
                failures.append(f'[cache, {name}] exit status {done.returncode}, output {describe(output)}, '
                                f'expected the Linux output {describe(wanted)}; see {folder}')
        entries = [n for n in os.listdir(os.path.join(windows_data, 'tarvo-cache')) if n.endswith('.page')]
        if len(entries) != len(set(codes)):
            failures.append(f'[cache] {len(entries)} entries for {len(set(codes))} codes')
    finally:
        store.stop()
    boxes = clicker.new_boxes()
    if boxes:
        failures.append(f'[cache] message boxes: {boxes}')
    return failures


def check_doctor(args, env, renamed, timings):
    """tarvo-doctor.exe beside the DLL against the renamed store: it names each renamed marker by
    its key until the tarvo.ini beside it has the [Markers] set, then finds them all."""
    failures = []
    folder = os.path.join(args.work, 'doctor')
    os.makedirs(folder)
    doctor = os.path.join(folder, 'tarvo-doctor.exe')
    shutil.copy2(args.doctor_exe, doctor)
    shutil.copy2(args.plugin_dll, folder)
    ini = os.path.join(folder, 'tarvo.ini')
    renamed_keys = sorted(key for key, _, _ in RENAMES)
    for markers, status, missing in (('', 1, renamed_keys), (MARKERS, 0, [])):
        name = 'tarvo-doctor.exe ' + ('with' if markers else 'without') + ' [Markers]'
        text = f'[Store]\r\nBaseUrl={renamed.url}\r\n' + ('[Markers]\r\n' + markers if markers else '')
        open(ini, 'wb').write(text.encode('cp932'))
        done, seconds = run([args.wine_run, doctor, '--format', 'json'] + SAMPLE_CODES[:3], env, args.timeout)
        timings.append((name, seconds))
        try:
            report = json.loads(done.stdout.decode('utf-8'))
        except ValueError:
            failures.append(f'[{name}] no JSON report: {done.stdout[:200]!r} {done.stderr[:400]!r}')
            continue
        found = sorted(m['key'] for m in report['verdict']['missingMarkers'])
        if done.returncode != status or found != missing:
            failures.append(f'[{name}] exit status {done.returncode}, missing {found}; expected {status}, {missing}')
        sources = {m['key']: m['source'] for m in report['markers']}
        wanted = {key: ('default' if not markers or key not in renamed_keys else windows_path(ini)) for key in sources}
        if sources != wanted:
            failures.append(f'[{name}] sources {sources}')
        if not markers:
            done, seconds = run([args.wine_run, doctor] + SAMPLE_CODES[:3], env, args.timeout)
            timings.append((name + ', text', seconds))
            out = done.stdout.decode('ascii', errors='replace')
            if done.returncode != 1 or 'Verdict: the store\'s pages may have changed.' not in out or \
                    any(f'key {key}' not in out for key in renamed_keys):
                failures.append(f'[{name}, text] exit status {done.returncode}: {out[-1500:]}')
    return failures


def describe(output):
    if output is None:
        return 'no file'
    lines = output.count(b'\r\n')
    return f'{lines} lines, {len(output)} bytes'


if __name__ == '__main__':
    sys.exit(main())
