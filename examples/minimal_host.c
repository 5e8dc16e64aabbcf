/* minimal_host: the host guide's walk-through as a complete program.
 *
 *   minimal_host IN.ras OUT.pam OUT.ras
 *
 * probes and loads IN.ras through sunras.dll, writes its pixels as a PAM
 * (RGB, palette applied) and saves the loaded image again as OUT.ras, a
 * standard Sun raster file of the same depth and palette.  OUT.ras is
 * written under a temporary name and renamed only when the save succeeded,
 * so a failed save leaves an existing OUT.ras as it was.
 *
 * Plain C89 (it also compiles as C++98).  It reads the palette back through
 * the supported service of the kit's kernel library, hostkernel.dll.  Build with
 * MinGW, for example:
 *   i686-w64-mingw32-gcc -std=c89 -pedantic -Wall -Wextra -Iinclude \
 *       examples/minimal_host.c -o minimal_host.exe */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "sunras/host.h"
#include "sunras/hostkernel.h"

/* ---- the host's own file I/O: handles are indices into a table ---- */

#define MAX_FILES 4
static FILE *files[MAX_FILES];
static const char *savePath;       /* the name fltSave asked for */
static char tempPath[MAX_PATH + 8]; /* where its bytes go until the save succeeded */

static int32_t SUNRAS_CALL HostOpen(const char *path, int32_t flags, int32_t mode, uint32_t user) {
  int32_t h;
  (void)mode;
  (void)user;
  for (h = 0; h < MAX_FILES && files[h]; h++) {
  }
  if (h == MAX_FILES) return -1;
  if (flags & OPEN_CREATE) {
    /* A save: write a fresh temporary file (truncated), renamed afterwards. */
    if (strlen(path) > MAX_PATH) return -1;
    sprintf(tempPath, "%s.part", path);
    savePath = path;
    files[h] = fopen(tempPath, "w+b");
  } else {
    files[h] = fopen(path, "rb");
  }
  return files[h] ? h : -1;
}

static FILE *FileOf(int32_t h) { return h >= 0 && h < MAX_FILES ? files[h] : NULL; }

static int32_t SUNRAS_CALL HostRead(int32_t h, void *buffer, int32_t count, uint32_t user) {
  FILE *f = FileOf(h);
  (void)user;
  if (!f || count < 0) return -1;
  return (int32_t)fread(buffer, 1, (size_t)count, f);
}

static int32_t SUNRAS_CALL HostWrite(int32_t h, const void *buffer, int32_t count, uint32_t user) {
  FILE *f = FileOf(h);
  (void)user;
  if (!f || count < 0) return -1;
  return (int32_t)fwrite(buffer, 1, (size_t)count, f);
}

static int32_t SUNRAS_CALL HostSeek(int32_t h, int32_t offset, int32_t origin, uint32_t user) {
  FILE *f = FileOf(h);
  (void)user;
  if (!f || fseek(f, (long)offset, origin) != 0) return -1;
  return (int32_t)ftell(f);
}

static int32_t SUNRAS_CALL HostClose(int32_t h, uint32_t user) {
  FILE *f = FileOf(h);
  (void)user;
  if (!f) return -1;
  files[h] = NULL;
  return fclose(f) == 0 ? 0 : -1;
}

/* ---- the image as this host keeps it ---- */

typedef struct Image {
  int32_t width, height, bitsPerPixel;
  uint32_t rowBytes;   /* the meaningful bytes of a row, without padding */
  uint8_t *pixels;     /* height rows of rowBytes, top row first */
  int32_t colorCount;  /* palette entries, 0 when the load handed over none */
  uint8_t palette[256 * 4];
  int32_t colorOrder;  /* 1: blue-green-red, 0: red-green-blue */
} Image;

static uint32_t RowBytes(int32_t bitsPerPixel, int32_t width) {
  uint32_t w = (uint32_t)width;
  switch (bitsPerPixel) {
    case 1: return (w + 7) / 8;
    case 4: return (w + 1) / 2;
    case 8: return w;
    case 24: return 3 * w;
    case 32: return 4 * w;
    default: return 0;
  }
}

/* Rows arrive top first; the row buffer is the plug-in's, so copy it. */
static int32_t SUNRAS_CALL OnRow(FileSummary *summary, HostBitmap *bitmap, uint8_t *row,
                                 int32_t flags, int32_t index, int32_t count, uint32_t user) {
  Image *image = (Image *)(uintptr_t)user;
  (void)summary;
  (void)bitmap;
  (void)flags;
  (void)count;
  if (index < 0 || index >= image->height) return 0; /* stops the load */
  memcpy(image->pixels + (uint32_t)index * image->rowBytes, row, image->rowBytes);
  return 1;
}

/* ---- saving: the three conversion functions ---- */

static HostBitmap converted;

static int32_t SUNRAS_CALL Begin(HostBitmap *source, HostBitmap **out, int32_t bitsPerPixel,
                                 int32_t *flags, uint8_t **rowBuffer, int32_t rowCount,
                                 uint32_t arg1, uint32_t arg2, uint8_t **paletteBlock) {
  const Image *image = (const Image *)(uintptr_t)arg1;
  uint32_t stride = (image->rowBytes + 1) & ~1u; /* file rows are padded to even */
  (void)bitsPerPixel;
  (void)flags;
  (void)rowCount;
  (void)arg2;
  *out = NULL;
  *rowBuffer = NULL;
  *paletteBlock = NULL;
  converted = *source;
  converted.colorCount = image->bitsPerPixel <= 8 ? image->colorCount : 0;
  *rowBuffer = (uint8_t *)malloc(stride);
  *paletteBlock = (uint8_t *)calloc(1, 8 + sizeof image->palette);
  if (!*rowBuffer || !*paletteBlock) return RESULT_NO_MEMORY; /* End still runs */
  memcpy(*paletteBlock + 8, image->palette, sizeof image->palette);
  *out = &converted;
  return 1;
}

/* Writes one row in the file's layout into `destination` (the row buffer
 * from Begin on a standard save, the plug-in's own on a byte-encoded one). */
static int32_t SUNRAS_CALL Row(HostBitmap *source, HostBitmap *out, uint8_t *destination,
                               int32_t index, int32_t rowCount, int32_t flags, uint32_t arg1,
                               uint32_t arg2, uint8_t *paletteBlock) {
  const Image *image = (const Image *)(uintptr_t)arg1;
  const uint8_t *from = image->pixels + (uint32_t)index * image->rowBytes;
  uint32_t stride = (image->rowBytes + 1) & ~1u, i;
  int32_t x;
  (void)source;
  (void)out;
  (void)rowCount;
  (void)flags;
  (void)arg2;
  (void)paletteBlock;
  memcpy(destination, from, image->rowBytes);
  for (i = image->rowBytes; i < stride; i++) destination[i] = 0;
  if (image->colorOrder == 0 && image->bitsPerPixel >= 24) {
    /* A red-green-blue file: a standard file stores blue-green-red. */
    uint32_t step = image->bitsPerPixel == 32 ? 4 : 3, first = step - 3;
    for (x = 0; x < image->width; x++) {
      uint8_t *p = destination + (uint32_t)x * step + first;
      uint8_t red = p[0];
      p[0] = p[2];
      p[2] = red;
    }
  }
  return 1;
}

static int32_t SUNRAS_CALL End(HostBitmap *source, HostBitmap **out, int32_t *flags,
                               uint8_t **rowBuffer, uint8_t **paletteBlock) {
  (void)source;
  (void)flags;
  free(*rowBuffer);
  free(*paletteBlock);
  *rowBuffer = NULL;
  *paletteBlock = NULL;
  *out = NULL;
  return 1;
}

/* ---- the PAM: every pixel as red, green, blue ---- */

static void PixelColor(const Image *image, const uint8_t *row, int32_t x, uint8_t rgb[3]) {
  uint32_t index;
  const uint8_t *p;
  switch (image->bitsPerPixel) {
    case 1: index = (uint32_t)(row[x / 8] >> (7 - x % 8)) & 1u; break;
    case 4: index = (uint32_t)(row[x / 2] >> (x % 2 ? 0 : 4)) & 15u; break;
    case 8: index = row[x]; break;
    default:
      p = row + (uint32_t)x * (image->bitsPerPixel == 32 ? 4 : 3) + (image->bitsPerPixel == 32);
      rgb[0] = image->colorOrder ? p[2] : p[0];
      rgb[1] = p[1];
      rgb[2] = image->colorOrder ? p[0] : p[2];
      return;
  }
  if ((int32_t)index < image->colorCount) {
    p = image->palette + 4 * index; /* blue, green, red, 0 */
    rgb[0] = p[2];
    rgb[1] = p[1];
    rgb[2] = p[0];
  } else { /* an index the palette does not cover: this host shows black */
    rgb[0] = rgb[1] = rgb[2] = 0;
  }
}

static int WritePam(const Image *image, const char *path) {
  FILE *f = fopen(path, "wb");
  int32_t x, y;
  uint8_t rgb[3];
  if (!f) return 0;
  fprintf(f, "P7\nWIDTH %ld\nHEIGHT %ld\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n",
          (long)image->width, (long)image->height);
  for (y = 0; y < image->height; y++)
    for (x = 0; x < image->width; x++) {
      PixelColor(image, image->pixels + (uint32_t)y * image->rowBytes, x, rgb);
      fwrite(rgb, 1, 3, f);
    }
  return fclose(f) == 0;
}

/* ---- the walk-through ---- */

/* GetProcAddress gives a generic function pointer; going through void (*)(void)
 * turns it into the real type without a warning in C or C++. */
typedef void (*AnyFunction)(void);
#define ENTRY(type, module, name) ((type)(AnyFunction)GetProcAddress(module, name))

static int Fail(const char *what, int32_t result) {
  fprintf(stderr, "minimal_host: %s failed (%ld)\n", what, (long)result);
  return 2;
}

int main(int argc, char **argv) {
  HMODULE dll, kernel;
  FltInfoFn info;
  FltLoadFn load;
  FltSaveFn save;
  KernelGetPaletteFn lastPalette;
  KernelReleasePaletteFn releasePalette;
  ThreadSettings settings;
  InfoRequest infoRequest;
  LoadRequest loadRequest;
  SaveRequest saveRequest;
  FileSummary summary;
  HostBitmap bitmap;
  Image image;
  int32_t handle, result;

  if (argc != 4) {
    fprintf(stderr, "usage: minimal_host IN.ras OUT.pam OUT.ras\n");
    return 1;
  }
  /* The kernel library first: sunras.dll imports it. */
  kernel = LoadLibraryA("hostkernel.dll");
  dll = LoadLibraryA("sunras.dll");
  if (!kernel || !dll) {
    fprintf(stderr, "minimal_host: cannot load sunras.dll and hostkernel.dll\n");
    return 2;
  }
  info = ENTRY(FltInfoFn, dll, MAKEINTRESOURCEA(ORDINAL_INFO));
  load = ENTRY(FltLoadFn, dll, MAKEINTRESOURCEA(ORDINAL_LOAD));
  save = ENTRY(FltSaveFn, dll, MAKEINTRESOURCEA(ORDINAL_SAVE));
  lastPalette = ENTRY(KernelGetPaletteFn, kernel, KERNEL_NAME_GET_PALETTE);
  releasePalette = ENTRY(KernelReleasePaletteFn, kernel, KERNEL_NAME_RELEASE_PALETTE);
  if (!info || !load || !save || !lastPalette || !releasePalette) {
    fprintf(stderr, "minimal_host: an entry point is missing\n");
    return 2;
  }

  /* Settings: this host's file functions.  Every record starts zeroed. */
  memset(&settings, 0, sizeof settings);
  settings.io.openFn = HostOpen;
  settings.io.readFn = HostRead;
  settings.io.writeFn = HostWrite;
  settings.io.seekFn = HostSeek;
  settings.io.closeFn = HostClose;

  /* 1. Probe, on a handle of our own open function. */
  handle = HostOpen(argv[1], OPEN_READ_ONLY, MODE_READ, 0);
  if (handle == -1) return Fail("open", RESULT_OPEN_FAILED);
  memset(&summary, 0, sizeof summary);
  memset(&infoRequest, 0, sizeof infoRequest);
  infoRequest.fileHandle = handle;
  infoRequest.fileSummary = &summary;
  infoRequest.settings = &settings;
  result = info(&infoRequest);
  HostClose(handle, 0); /* the probe leaves the handle to us */
  if (result != RESULT_SUCCESS) return Fail("probe", result);

  /* 2. Load, with the summary the probe filled. */
  memset(&image, 0, sizeof image);
  image.width = summary.width;
  image.height = summary.height;
  image.bitsPerPixel = summary.bitsPerPixel;
  image.rowBytes = RowBytes(summary.bitsPerPixel, summary.width);
  image.pixels = (uint8_t *)calloc(image.height > 0 ? (size_t)image.height : 1,
                                   image.rowBytes ? image.rowBytes : 1);
  if (!image.pixels) return Fail("allocation", RESULT_NO_MEMORY);
  memset(&bitmap, 0, sizeof bitmap);
  bitmap.width = summary.width;
  bitmap.height = summary.height;
  bitmap.bitsPerPixel = summary.bitsPerPixel;
  releasePalette(&bitmap); /* a bitmap record used before must not keep its old palette */
  memset(&loadRequest, 0, sizeof loadRequest);
  loadRequest.fileName = argv[1];
  loadRequest.bitmap = &bitmap;
  loadRequest.rowCallback = OnRow;
  loadRequest.userData = (uint32_t)(uintptr_t)&image;
  loadRequest.readBufferSize = 65536;
  loadRequest.fileSummary = &summary;
  loadRequest.settings = &settings;
  result = load(&loadRequest);
  if (result != RESULT_SUCCESS) return Fail("load", result);

  /* 3. What the load set: the palette (through the stand-in kernel) and the
   *    colour order. */
  image.colorCount = lastPalette(&bitmap, image.palette, 256);
  if (image.colorCount < 0) image.colorCount = 0;
  if (image.colorCount > 256) image.colorCount = 256;
  image.colorOrder = bitmap.colorOrder;
  releasePalette(&bitmap);

  if (!WritePam(&image, argv[2])) {
    fprintf(stderr, "minimal_host: cannot write %s\n", argv[2]);
    return 2;
  }

  /* 4. Save as a standard file of the same depth; keep the old file unless
   *    the save succeeds. */
  memset(&saveRequest, 0, sizeof saveRequest);
  saveRequest.fileName = argv[3];
  saveRequest.bitmap = &bitmap;
  saveRequest.bitsPerPixel = image.bitsPerPixel;
  saveRequest.format = FORMAT_SUN_RASTER;
  saveRequest.convertArg1 = (uint32_t)(uintptr_t)&image;
  saveRequest.convertBegin = Begin;
  saveRequest.convertRow = Row;
  saveRequest.convertEnd = End;
  saveRequest.settings = &settings;
  savePath = NULL;
  result = save(&saveRequest);
  if (savePath) {
    if (result == RESULT_SUCCESS &&
        !MoveFileExA(tempPath, argv[3], MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
      result = RESULT_WRITE_FAILED;
    if (result != RESULT_SUCCESS) remove(tempPath);
  }
  free(image.pixels);
  if (result != RESULT_SUCCESS) return Fail("save", result);

  FreeLibrary(dll);
  FreeLibrary(kernel);
  return 0;
}
