// How functions cross the boundary between the host program and the plug-in: C linkage, the
// platform's standard calling convention (stdcall on 32-bit Windows: arguments right to left,
// removed by the callee) and zero-terminated Shift-JIS strings.
#pragma once

#if defined(_WIN32)
#define TARVO_STDCALL __stdcall
#define TARVO_EXPORT extern "C" __declspec(dllexport)
#else
#define TARVO_STDCALL
#define TARVO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The host functions the plug-in calls; the other thirteen it binds are only looked up.
using ISBNChkFuncType = const char*(TARVO_STDCALL*)(const char* code);
using InternetConnectFuncType = unsigned char(TARVO_STDCALL*)(const char* url);
using HTTPDownloadFuncType = int(TARVO_STDCALL*)(const char* filePath, const char* url);

// The plug-in's two entry points, as the host looks them up ("DownlaodFunc" is the host's spelling).
using FuncGetInfoType = void(TARVO_STDCALL*)(int reserved, char* funcName, char* pluginTitle, char* pluginAuthor,
                                             char* pluginVersion, char* pluginCode, int bufferSize);
using DownlaodFuncType = void(TARVO_STDCALL*)(const char* dataDir, const char* outputFile, const char* codeList);

// The host program's sixteen exports, in the order the plug-in looks them up. The names are the
// host's contract, spelling included ("InportFunc"). The second argument says whether the
// plug-in calls the function (CALLED) or only makes sure it is there (PRESENT), so that an
// outdated host is refused before a batch begins.
#define TARVO_HOST_FUNCTIONS(X)                                                                 \
  X(InternetConnectFunc, CALLED) X(HTTPDownloadFunc, CALLED) X(HTTPBinaryDownloadFunc, PRESENT) \
  X(HTTPFlagDownloadFunc, PRESENT) X(RefreshFunc, PRESENT) X(ExportFunc, PRESENT)               \
  X(InportFunc, PRESENT) X(ISBNChkFunc, CALLED) X(JANChkFunc, PRESENT) X(ASINChkFunc, PRESENT)  \
  X(PluginListFunc, PRESENT) X(AcquireCDShow, PRESENT) X(WaitWindowView, PRESENT)               \
  X(WaitBarView, PRESENT) X(WaitWindowClose, PRESENT) X(SelectExportFunc, PRESENT)

// What a host program defines for a function the plug-in only looks up.
#define TARVO_HOST_STUB_CALLED(name)
#define TARVO_HOST_STUB_PRESENT(name) \
  TARVO_EXPORT int TARVO_STDCALL name() { return 0; }
#define TARVO_HOST_STUB(name, use) TARVO_HOST_STUB_##use(name)
