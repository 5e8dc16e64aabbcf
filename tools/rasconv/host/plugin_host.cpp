/*
 * Loads the kernel library and then the plug-in from the executable's directory, gathers their
 * entry points in a PluginHost, and wraps the plug-in's probe and load. PluginHostStart comes
 * first; PluginHostForThread then copies the function pointers and builds fresh settings and I/O
 * state around them. Probe and load clear files.record.lastError before they call in, so that a
 * failure is reported with the system error the I/O functions left there. PluginPalette belongs
 * after a load, because it reads and then releases what the kernel library holds for that bitmap.
 */
#include "tools/rasconv/host/plugin_host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "boundary/hostkernel.h"
#include "tools/rasconv/base/utf.h"

namespace {

// Every read of pixel data asks for this many bytes.
const int32_t READ_BUFFER_SIZE = 64 * 1024;

// A file beside the converter's own executable, so that the libraries of the
// package are used and never a copy in the current directory.  Wide, so
// that a directory of any name will do; the UTF-8 form for messages.
wchar_t *BesideExecutable(const char *name, char *utf8, size_t size) {
  wchar_t path[32768];
  DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  // A length equal to the array's means that the path was cut short, so it fails just as 0 does.
  // Neither this return nor a failed allocation below writes to `utf8`.
  if (n == 0 || n >= sizeof path / sizeof path[0]) return nullptr;
  wchar_t *slash = wcsrchr(path, L'\\');
  wchar_t *other = wcsrchr(path, L'/');
  // The later separator ends the directory, and it is kept in the copy: for C:\kit\rasconv.exe the
  // last slash is at index 6, so dir is 7 and "C:\kit\" is copied. With no separator dir is 0 and
  // the bare name remains.
  if (other > slash) slash = other;
  size_t dir = slash ? static_cast<size_t>(slash - path + 1) : 0;
  uint32_t error = 0;
  wchar_t *wideName = WideFromUtf8(name, &error);
  wchar_t *full = wideName ? static_cast<wchar_t *>(malloc((dir + wcslen(wideName) + 1) * sizeof(wchar_t))) : nullptr;
  if (full) {
    wmemcpy(full, path, dir);
    wcscpy(full + dir, wideName);
    char *shown = Utf8ShownFromWide(full);
    snprintf(utf8, size, "%s", shown ? shown : name);
    free(shown);
  }
  free(wideName);
  return full;
}

// The library beside the executable; a failed outcome names its path,
// kept in the host.
Outcome LoadBeside(PluginHost *host, const char *name, HMODULE *module) {
  *module = nullptr;
  wchar_t *path = BesideExecutable(name, host->libraryPath, sizeof host->libraryPath);
  // Nothing was written to libraryPath for this library, so the outcome names the bare file name
  // here.
  if (!path) return Failed(CAUSE_CANNOT_LOAD_LIBRARY, name, ERROR_BAD_PATHNAME);
  *module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // Taken before free, which could change the thread's last error.
  uint32_t error = GetLastError();
  free(path);
  return *module ? Done() : Failed(CAUSE_CANNOT_LOAD_LIBRARY, host->libraryPath, error);
}

// `name` is a string or an ordinal packed by MAKEINTRESOURCEA, as GetProcAddress takes either.
// *out is null when the library has no such export.
template <typename F>
bool Resolve(HMODULE m, LPCSTR name, F *out) {
  *out = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(m, name)));
  return *out != nullptr;
}

Outcome NoEntryPoint(const char *library, LPCSTR name) {
  // A packed ordinal is a small number and not an address, so printing it with %s would read from
  // invalid memory.
  if (IS_INTRESOURCE(name))
    return FailedWith(CAUSE_NO_ENTRY_POINT, library, "at ordinal %u",
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)));
  return FailedWith(CAUSE_NO_ENTRY_POINT, library, "%s", name);
}

// The kernel library first, as in any host: sunras.dll then binds to the
// module already loaded.
Outcome StartKernel(PluginHost *host, uint32_t *kernelValue) {
  HMODULE kernel;
  Outcome loaded = LoadBeside(host, RASCONV_KERNEL_DLL, &kernel);
  if (!OutcomeDone(loaded)) return loaded;
  uint32_t(SUNRAS_CALL * getValue)(void) = nullptr;
  if (!Resolve(kernel, MAKEINTRESOURCEA(KERNEL_ORDINAL_GET_VALUE), &getValue))
    return NoEntryPoint(RASCONV_KERNEL_DLL, MAKEINTRESOURCEA(KERNEL_ORDINAL_GET_VALUE));
  if (!Resolve(kernel, KERNEL_NAME_GET_PALETTE, &host->getPalette))
    return NoEntryPoint(RASCONV_KERNEL_DLL, KERNEL_NAME_GET_PALETTE);
  if (!Resolve(kernel, KERNEL_NAME_RELEASE_PALETTE, &host->releasePalette))
    return NoEntryPoint(RASCONV_KERNEL_DLL, KERNEL_NAME_RELEASE_PALETTE);
  *kernelValue = getValue();
  return Done();
}

Outcome StartPlugin(PluginHost *host) {
  // The module handle is dropped on return and never freed, so the library stays loaded and the
  // pointers taken from it stay valid for every thread's host.
  HMODULE plugin;
  Outcome loaded = LoadBeside(host, "sunras.dll", &plugin);
  if (!OutcomeDone(loaded)) return loaded;
  if (!Resolve(plugin, MAKEINTRESOURCEA(ORDINAL_INFO), &host->info))
    return NoEntryPoint("sunras.dll", MAKEINTRESOURCEA(ORDINAL_INFO));
  if (!Resolve(plugin, MAKEINTRESOURCEA(ORDINAL_LOAD), &host->load))
    return NoEntryPoint("sunras.dll", MAKEINTRESOURCEA(ORDINAL_LOAD));
  if (!Resolve(plugin, MAKEINTRESOURCEA(ORDINAL_SAVE), &host->save))
    return NoEntryPoint("sunras.dll", MAKEINTRESOURCEA(ORDINAL_SAVE));
  return Done();
}

// The thread's settings: every member the plug-in reads is the host's own.
void TakeSettings(PluginHost *host, uint32_t kernelValue) {
  // This must come before the table is copied into the settings. The copied user values still
  // point into host->files, which is why the host must not move afterwards.
  HostFilesInit(&host->files);
  memset(&host->settings, 0, sizeof host->settings);
  host->settings.io = host->files.table;
  host->settings.kernelValue = kernelValue;
}

}  // namespace

Outcome PluginHostStart(PluginHost *host) {
  memset(host, 0, sizeof *host);
  uint32_t kernelValue = 0;
  Outcome started = StartKernel(host, &kernelValue);
  if (OutcomeDone(started)) started = StartPlugin(host);
  // After a failure the settings and I/O table are still all zero, so such a host must not be used
  // to probe or load.
  if (!OutcomeDone(started)) return started;
  TakeSettings(host, kernelValue);
  return Done();
}

void PluginHostForThread(const PluginHost *loaded, PluginHost *host) {
  // The copy brings along settings and files whose pointers lead to the other host's record.
  // TakeSettings replaces both, so that errors of this thread are noted in its own record.
  memcpy(host, loaded, sizeof *host);
  TakeSettings(host, loaded->settings.kernelValue);
}

Outcome PluginProbe(PluginHost *host, const char *file, FileSummary *summary) {
  memset(summary, 0, sizeof *summary);
  host->files.record.lastError = 0;
  const FileIoTable &io = host->settings.io;
  int32_t handle = io.openFn(file, OPEN_READ_ONLY, MODE_READ, io.openUser);
  // The plug-in is not called at all when the open fails; the result code is supplied here, with
  // the system error the open noted.
  if (handle == -1) return PluginFailed(file, RESULT_OPEN_FAILED, OP_PROBE, host->files.record.lastError, 0);
  InfoRequest request;
  memset(&request, 0, sizeof request);
  request.fileHandle = handle;
  request.fileSummary = summary;
  request.settings = &host->settings;
  int32_t result = host->info(&request);
  io.closeFn(handle, io.closeUser);  // the probe leaves it open
  if (result == RESULT_SUCCESS) return Done();
  return PluginFailed(file, result, OP_PROBE, host->files.record.lastError, 0);
}

// Returns the plug-in's raw result. LoadOutcome reads lastError later, so no other I/O should go
// through this host between the two calls.
int32_t PluginLoad(PluginHost *host, const char *file, FileSummary *summary, HostBitmap *bitmap,
                   RowCallback onRow, void *userData) {
  // Clearing sets colorCount to 0, which PluginPalette takes to mean that the load delivered no
  // palette.
  memset(bitmap, 0, sizeof *bitmap);
  bitmap->width = summary->width;
  bitmap->height = summary->height;
  bitmap->bitsPerPixel = summary->bitsPerPixel;
  LoadRequest request;
  memset(&request, 0, sizeof request);
  request.fileName = file;
  request.bitmap = bitmap;
  request.rowCallback = onRow;
  // The pointer travels as 32 bits, so its address must fit in them; `onRow` gets the same number
  // back.
  request.userData = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(userData));
  request.readBufferSize = READ_BUFFER_SIZE;
  request.fileSummary = summary;
  request.settings = &host->settings;
  host->files.record.lastError = 0;
  return host->load(&request);
}

Outcome LoadOutcome(const PluginHost *host, const char *file, int32_t result, int32_t depth) {
  if (result == RESULT_SUCCESS) return Done();
  return PluginFailed(file, result, OP_LOAD, host->files.record.lastError, depth);
}

int32_t PluginPalette(PluginHost *host, const HostBitmap *bitmap, int32_t depth, uint8_t palette[256][3]) {
  uint8_t entries[256 * 4];
  // colorCount is set only by a load that handed a palette over.
  int32_t n = bitmap->colorCount > 0 ? host->getPalette(bitmap, entries, 256) : -1;
  // Released whether or not a palette was read, and only after the entries were copied out.
  host->releasePalette(bitmap);
  // Depths 1, 4 and 8 give 2, 16 and 256 levels, so neither loop below runs past the 256 rows of
  // `palette`.
  const int32_t levels = 1 << depth;
  if (n > levels) n = levels;  // entries no index can reach play no part
  if (n > 0) {
    for (int32_t i = 0; i < n; i++) {  // entries are blue, green, red, reserved
      palette[i][0] = entries[4 * i + 2];
      palette[i][1] = entries[4 * i + 1];
      palette[i][2] = entries[4 * i];
    }
    // May be fewer than `levels`; the rows of `palette` from n on are left as the caller had them.
    return n;
  }
  for (int32_t i = 0; i < levels; i++) {
    // At depth 1 index 0 is white and 1 is black. Deeper images get a grey ramp from black to
    // white: at depth 4 index 5 gives 5 * 255 / 15 = 85, and at depth 8 the index is the grey
    // value itself.
    uint8_t v = static_cast<uint8_t>(depth == 1 ? (i ? 0 : 255) : i * 255 / (levels - 1));
    memset(palette[i], v, 3);
  }
  return levels;
}
