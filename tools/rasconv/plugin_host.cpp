/*
 * Loads the kernel library and sunras.dll, then wraps the plug-in's probe, load and save entry
 * points in functions that fill its request records. PluginHostStart must succeed first, since the
 * other calls go through the pointers and settings it stores in PluginHost. A load takes the
 * summary filled by a probe, and PluginPalette then reads the loaded bitmap's colours. For a save,
 * NewPaletteBlock and ReleaseConversion allocate and free what the conversion uses.
 */
#include "tools/rasconv/plugin_host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "boundary/hostkernel.h"

namespace {

// Every read of pixel data asks for this many bytes.
const int32_t READ_BUFFER_SIZE = 64 * 1024;

// A conversion's palette block: 8 bytes, then 256 entries of 4.
const uint32_t PALETTE_BLOCK_SIZE = 8 + 4 * 256;

// A file beside the converter's own executable, so that the libraries of the
// package are used and never a copy in the current directory.
bool BesideExecutable(const char *name, char *path, DWORD size) {
  DWORD n = GetModuleFileNameA(nullptr, path, size);
  // A path that does not fit is cut and the returned length equals size, so that case is refused
  // along with a plain failure.
  if (n == 0 || n >= size) return false;
  char *slash = strrchr(path, '\\');
  char *other = strrchr(path, '/');
  if (other > slash) slash = other;
  size_t dir = slash ? static_cast<size_t>(slash - path + 1) : 0;
  // The extra 1 is the terminating zero: a directory part of 10 characters plus "sunras.dll" needs
  // 21 bytes.
  if (dir + strlen(name) + 1 > size) return false;
  strcpy(path + dir, name);
  return true;
}

HMODULE LoadBeside(const char *name) {
  char path[MAX_PATH * 2];
  if (!BesideExecutable(name, path, sizeof path)) return nullptr;
  // With this flag the loader looks for the library's own dependencies in that library's
  // directory. The module is not freed here, so the entry points taken from it stay valid.
  HMODULE m = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!m) fprintf(stderr, "rasconv: %s: cannot load library (%s)\n", path, SystemReason(GetLastError()));
  return m;
}

// The function type comes from the out pointer alone and is not checked against the library, so
// each field's declared type must match the real entry point.
template <typename F>
bool Resolve(HMODULE m, const char *library, LPCSTR name, F *out) {
  *out = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(m, name)));
  if (*out) return true;
  // MAKEINTRESOURCEA packs an ordinal into the pointer value itself; printing that as a string
  // would read an invalid address.
  if (IS_INTRESOURCE(name))
    fprintf(stderr, "rasconv: %s has no entry point at ordinal %u\n", library,
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)));
  else
    fprintf(stderr, "rasconv: %s has no entry point %s\n", library, name);
  return false;
}

}  // namespace

bool PluginHostStart(PluginHost *host) {
  memset(host, 0, sizeof *host);
  // The host's kernel library comes first, as in any host; sunras.dll then
  // binds to the module already loaded.
  HMODULE kernel = LoadBeside(RASCONV_KERNEL_DLL);
  if (!kernel) return false;
  uint32_t(SUNRAS_CALL * getValue)(void) = nullptr;
  // The chain stops at the first missing entry point, so one message is printed and host is left
  // partly filled.
  if (!Resolve(kernel, RASCONV_KERNEL_DLL, MAKEINTRESOURCEA(98), &getValue) ||
      !Resolve(kernel, RASCONV_KERNEL_DLL, KERNEL_NAME_GET_PALETTE, &host->getPalette) ||
      !Resolve(kernel, RASCONV_KERNEL_DLL, KERNEL_NAME_RELEASE_PALETTE, &host->releasePalette))
    return false;
  HMODULE plugin = LoadBeside("sunras.dll");
  if (!plugin) return false;
  if (!Resolve(plugin, "sunras.dll", MAKEINTRESOURCEA(ORDINAL_INFO), &host->info) ||
      !Resolve(plugin, "sunras.dll", MAKEINTRESOURCEA(ORDINAL_LOAD), &host->load) ||
      !Resolve(plugin, "sunras.dll", MAKEINTRESOURCEA(ORDINAL_SAVE), &host->save))
    return false;
  FillFileIoTable(&host->settings.io, &host->io);
  // Only the value is needed later, so the function pointer stays local.
  host->settings.kernelValue = getValue();
  return true;
}

int32_t PluginProbe(PluginHost *host, const char *file, FileSummary *summary) {
  memset(summary, 0, sizeof *summary);
  // Cleared before each operation so that an error left by an earlier one is not reported as the
  // cause of this one.
  host->io.lastError = 0;
  int32_t handle = host->settings.io.openFn(file, OPEN_READ_ONLY, MODE_READ, host->settings.io.openUser);
  if (handle == -1) return RESULT_OPEN_FAILED;
  InfoRequest request;
  memset(&request, 0, sizeof request);
  request.fileHandle = handle;
  request.fileSummary = summary;
  request.settings = &host->settings;
  int32_t result = host->info(&request);
  host->settings.io.closeFn(handle, host->settings.io.closeUser);  // the probe leaves it open
  return result;
}

int32_t PluginLoad(PluginHost *host, const char *file, FileSummary *summary, HostBitmap *bitmap,
                   RowCallback onRow, void *userData) {
  memset(bitmap, 0, sizeof *bitmap);
  bitmap->width = summary->width;
  bitmap->height = summary->height;
  bitmap->bitsPerPixel = summary->bitsPerPixel;
  LoadRequest request;
  memset(&request, 0, sizeof request);
  request.fileName = file;
  request.bitmap = bitmap;
  request.rowCallback = onRow;
  // The callback data travels in a 32-bit field, so the pointer must fit in 32 bits.
  request.userData = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(userData));
  request.readBufferSize = READ_BUFFER_SIZE;
  request.fileSummary = summary;
  request.settings = &host->settings;
  host->io.lastError = 0;
  return host->load(&request);
}

int32_t PluginPalette(PluginHost *host, const HostBitmap *bitmap, int32_t depth, uint8_t palette[256][3]) {
  uint8_t entries[256 * 4];
  // A bitmap without colours gets -1, which leads to the default colours below, as does an empty
  // palette from the kernel.
  int32_t n = bitmap->colorCount > 0 ? host->getPalette(bitmap, entries, 256) : -1;
  // Released even when nothing was read, so no palette stays behind for this bitmap.
  host->releasePalette(bitmap);
  // Depth 4 gives 16 levels, so a palette of 256 entries is cut to 16.
  const int32_t levels = 1 << depth;
  if (n > levels) n = levels;  // entries no index can reach play no part
  if (n > 0) {
    for (int32_t i = 0; i < n; i++) {  // entries are blue, green, red, reserved
      palette[i][0] = entries[4 * i + 2];
      palette[i][1] = entries[4 * i + 1];
      palette[i][2] = entries[4 * i];
    }
    return n;
  }
  for (int32_t i = 0; i < levels; i++) {
    // At depth 1, index 0 is white and 1 is black. Deeper images get a grey ramp from black to
    // white: at depth 4, index 5 becomes 5 * 255 / 15 = 85.
    uint8_t v = static_cast<uint8_t>(depth == 1 ? (i ? 0 : 255) : i * 255 / (levels - 1));
    memset(palette[i], v, 3);
  }
  return levels;
}

int32_t PluginSave(PluginHost *host, const char *path, HostBitmap *source, int32_t depth, bool rle,
                   ConvertBegin begin, ConvertRow row) {
  SaveRequest request;
  memset(&request, 0, sizeof request);
  request.fileName = path;
  request.bitmap = source;
  request.bitsPerPixel = depth;
  request.format = rle ? FORMAT_SUN_RASTER_RLE : FORMAT_SUN_RASTER;
  request.convertBegin = begin;
  // Whatever begin allocates is released by this function with free, so it must come from the
  // matching C heap.
  request.convertEnd = ReleaseConversion;
  request.convertRow = row;
  request.settings = &host->settings;
  host->io.lastError = 0;
  return host->save(&request);
}

// The count must not exceed 256, the entries the block has room for. The first 8 bytes, the fourth
// byte of each entry and the entries past count stay zero from calloc. The caller owns the block
// until ReleaseConversion frees it.
uint8_t *NewPaletteBlock(const uint8_t palette[][3], int32_t count) {
  uint8_t *block = static_cast<uint8_t *>(calloc(PALETTE_BLOCK_SIZE, 1));
  if (!block) return nullptr;
  for (int32_t i = 0; i < count; i++) {
    uint8_t *entry = block + 8 + 4 * i;
    entry[0] = palette[i][2];
    entry[1] = palette[i][1];
    entry[2] = palette[i][0];
  }
  return block;
}

int32_t SUNRAS_CALL ReleaseConversion(HostBitmap *, HostBitmap **converted, int32_t *, uint8_t **rowBuffer,
                                      uint8_t **paletteBlock) {
  // Since free accepts null, a conversion that allocated only some of the three can be released
  // too. Clearing the pointers afterwards makes a second call free nothing.
  free(*converted);
  free(*rowBuffer);
  free(*paletteBlock);
  *converted = nullptr;
  *rowBuffer = *paletteBlock = nullptr;
  return RESULT_SUCCESS;
}
