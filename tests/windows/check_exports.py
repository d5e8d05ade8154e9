#!/usr/bin/env python3
"""Checks a 32-bit module's exports as the other side looks them up, from its PE headers
(objdump -p) and code.

The plug-in (tarvo.dll), as the host loads it:
- a 32-bit PE (pei-i386);
- exports exactly DownlaodFunc (ordinal 1) and funcGetInfo (ordinal 2), by undecorated names;
- each export is stdcall: its first return removes its arguments from the stack (3 and 7
  32-bit arguments: "ret $0xc" and "ret $0x1c");
- imports only DLLs of the system, none of the compiler's run-time DLLs.

A host program (--host: mardel.exe, or a test's own host), as the plug-in binds it:
- a 32-bit PE;
- exports the sixteen host functions by undecorated names ("ISBNChkFunc", not "ISBNChkFunc@4"),
  each stdcall: the three the plug-in calls remove their 1, 1 and 2 arguments ("ret $0x4",
  "ret $0x8"), the thirteen it only looks up take none.

Usage: check_exports.py [--host] <module> [objdump]
"""
import re
import subprocess
import sys

PLUGIN_EXPORTS = {'DownlaodFunc': (1, 0xC), 'funcGetInfo': (2, 0x1C)}
# Name: bytes of arguments the function removes (the plug-in's lookup list, src/plugin/host.cpp).
HOST_EXPORTS = {
    'InternetConnectFunc': 4, 'HTTPDownloadFunc': 8, 'HTTPBinaryDownloadFunc': 0, 'HTTPFlagDownloadFunc': 0,
    'RefreshFunc': 0, 'ExportFunc': 0, 'InportFunc': 0, 'ISBNChkFunc': 4,
    'JANChkFunc': 0, 'ASINChkFunc': 0, 'PluginListFunc': 0, 'AcquireCDShow': 0,
    'WaitWindowView': 0, 'WaitBarView': 0, 'WaitWindowClose': 0, 'SelectExportFunc': 0,
}
SYSTEM_DLLS = {'kernel32.dll', 'user32.dll', 'gdi32.dll', 'comctl32.dll', 'wininet.dll',
               'ws2_32.dll', 'msvcrt.dll', 'advapi32.dll', 'shell32.dll', 'ole32.dll', 'msimg32.dll'}


class Module:
    def __init__(self, path, objdump):
        self.path = path
        self.objdump = objdump
        self.headers = subprocess.run([objdump, '-p', path], check=True, capture_output=True, text=True).stdout
        self.image_base = int(re.search(r'^ImageBase\s+([0-9a-fA-F]+)', self.headers, re.M).group(1), 16)
        base = re.search(r'^Export Address Table -- Ordinal Base (\d+)', self.headers, re.M)
        self.ordinal_base = int(base.group(1)) if base else 0
        self.rvas = {int(i): int(rva, 16) for i, rva in
                     re.findall(r'^\s+\[\s*(\d+)\] \+base\[\s*\d+\] ([0-9a-fA-F]+) Export RVA', self.headers, re.M)}
        parts = self.headers.split('[Ordinal/Name Pointer] Table', 1)
        table = parts[1].split('\n\n', 1)[0] if len(parts) == 2 else ''
        # name -> index into the address table
        self.names = {name: int(i) for i, name in re.findall(r'^\s+\[\s*(\d+)\] (\S+)', table, re.M)}

    def is_pe32(self):
        return re.search(r'file format pei-i386', self.headers) is not None

    def first_return(self, name):
        """The first return instruction of an export ("ret" or "ret $0x.."), or None."""
        start = self.image_base + self.rvas[self.names[name]]
        code = subprocess.run([self.objdump, '-d', f'--start-address={start:#x}', f'--stop-address={start + 0x2000:#x}',
                               self.path], check=True, capture_output=True, text=True).stdout
        ret = re.search(r'\tret\s*(\$0x[0-9a-f]+)?', code)
        return None if ret is None else ret.group(0).strip()

    def check_stdcall(self, name, pops, problems):
        ret = self.first_return(name)
        wanted = f'ret ${pops:#x}' if pops else 'ret'
        if ret is None:
            problems.append(f'{name}: no return found')
        elif re.sub(r'\s+', ' ', ret) != wanted:
            problems.append(f'{name} returns with "{ret}", expected "{wanted}" (stdcall, {pops // 4} arguments)')


def check_plugin(module, problems):
    names = module.names
    if set(names) != set(PLUGIN_EXPORTS) or len(module.rvas) != len(PLUGIN_EXPORTS):
        problems.append(f'exports {sorted(names)} ({len(module.rvas)} addresses), expected {sorted(PLUGIN_EXPORTS)}')
    for name, (ordinal, pops) in PLUGIN_EXPORTS.items():
        if name not in names:
            continue
        if names[name] + module.ordinal_base != ordinal:
            problems.append(f'{name} has ordinal {names[name] + module.ordinal_base}, expected {ordinal}')
        module.check_stdcall(name, pops, problems)

    imports = {d.lower() for d in re.findall(r'^\s+DLL Name: (\S+)', module.headers, re.M)}
    foreign = sorted(imports - SYSTEM_DLLS)
    if foreign:
        problems.append(f'imports DLLs that are not the system\'s: {foreign}')
    return f'exports DownlaodFunc @1 and funcGetInfo @2 (stdcall), imports {sorted(imports)}'


def check_host(module, problems):
    missing = sorted(set(HOST_EXPORTS) - set(module.names))
    if missing:
        decorated = sorted(n for n in module.names if '@' in n)
        problems.append(f'does not export {missing} by those names'
                        + (f'; it exports decorated names such as {decorated[:3]}' if decorated else ''))
    for name, pops in HOST_EXPORTS.items():
        if name in module.names:
            module.check_stdcall(name, pops, problems)
    return f'exports the {len(HOST_EXPORTS)} host functions undecorated (stdcall)'


def main():
    args = sys.argv[1:]
    host = args[:1] == ['--host']
    if host:
        args = args[1:]
    if not 1 <= len(args) <= 2:
        print(__doc__.strip().splitlines()[-1])
        return 2
    objdump = args[1] if len(args) > 1 else 'i686-w64-mingw32-objdump'
    module = Module(args[0], objdump)
    problems = []
    if not module.is_pe32():
        problems.append('not a 32-bit PE file')
    summary = (check_host if host else check_plugin)(module, problems)
    for p in problems:
        print(f'{module.path}: {p}')
    if not problems:
        print(f'{module.path}: PE32, {summary}')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
