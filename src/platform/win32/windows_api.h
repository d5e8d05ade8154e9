// <windows.h> for the Win32 platform files, without the macros that would rename names of
// platform.h (windows.h defines FreeModule as FreeLibrary).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#undef FreeModule

#include <string>
#include <string_view>

namespace tarvo::platform::win32 {

// The system's text for an error code, without the line break it ends with.
std::string SystemMessage(DWORD error);

// UTF-16 text of the system's (wide strings) in UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::wstring_view wide);

}  // namespace tarvo::platform::win32
