// The WebView2 SDK's header, as mingw-w64 can read it. Its interfaces' IIDs
// come with it (selectany); its functions are never linked, only looked up in
// the loader DLL (runtimeCheck.h).
#pragma once

#include "platform/win32/win.h"

#include <objbase.h>

#include <WebView2.h>
