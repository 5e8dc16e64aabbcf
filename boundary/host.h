/* sunras host interface: the records, codes and function types that pass
 * between a host and sunras.dll.  Every record is packed and every member
 * sits at the byte offset the host expects; the offsets are checked below.
 * Usable from C and C++, with MinGW, GCC/Clang (-m32) and MSVC. */
#ifndef SUNRAS_HOST_H
#define SUNRAS_HOST_H

#include <stdint.h>

/* ---- portability block: the only compiler-specific part of this header ---- */
#if defined(_MSC_VER) || defined(__MINGW32__) || defined(_WIN32)
#define SUNRAS_CALL __stdcall
#elif defined(__i386__)
/* Elsewhere on 32-bit x86 the default is that the caller clears the stack. Host and DLL must agree
   on this, or the stack pointer is off after each call. */
#define SUNRAS_CALL __attribute__((stdcall))
#else
#define SUNRAS_CALL
#endif
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
/* MSVC is tested by its own version number because it reports an old __cplusplus value by default,
   even where static_assert works. */
#define SUNRAS_STATIC_ASSERT(c, m) static_assert(c, m)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define SUNRAS_STATIC_ASSERT(c, m) _Static_assert(c, m)
#else /* C89/C99 and C++98: a negative array size stops the build */
/* Pasting with ## does not expand its operands. The extra step through SUNRAS_CAT lets __LINE__
   become a number first; pasted directly, every check would get the same name. */
#define SUNRAS_CAT2(a, b) a##b
#define SUNRAS_CAT(a, b) SUNRAS_CAT2(a, b)
/* A true condition declares a harmless array type of size 1. The line number keeps the names
   apart, so put at most one check on a line. */
#define SUNRAS_STATIC_ASSERT(c, m) typedef char SUNRAS_CAT(sunras_layout_check_, __LINE__)[(c) ? 1 : -1]
#endif
/* ---- end of portability block ---- */

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes.  Success is 1; failures are negative.  Results of host
 * functions are passed back unchanged and may be any value. */
enum {
  /* Compare with this value rather than testing for non-zero, since failures are non-zero as well. */
  RESULT_SUCCESS = 1,
  RESULT_NO_MEMORY = -1,
  RESULT_WRITE_FAILED = -5,
  RESULT_READ_FAILED = -7,
  RESULT_BAD_FORMAT = -9,
  RESULT_OPEN_FAILED = -10,
  RESULT_NULL_RECORD = -13,
  RESULT_CREATE_FAILED = -14,
  RESULT_BAD_BITS_PER_PIXEL = -27,
  RESULT_HOTKEY_NOT_SET = -312,
  RESULT_HOTKEY_WINDOW_FAILED = -313
};

/* Host format codes. */
enum { FORMAT_SUN_RASTER = 55, FORMAT_SUN_RASTER_RLE = 288 };

/* Row flags of the row callback: bits 0 and 1 are always set. */
enum { ROW_ALWAYS = 3, ROW_FIRST = 4, ROW_LAST = 8 };

/* Save flags bit set for 24 and 32 bits per pixel. */
enum { SAVE_FLAG_HIGH_DEPTH = 0x1000 };

/* File open numbers (the POSIX-style open of the Windows C runtime). */
enum {
  OPEN_READ_ONLY = 0,
  /* These are bits to combine: opening for reading and writing with creation is 0x2 | 0x100 =
     0x102. Read-only is 0 and so cannot be tested with &. */
  OPEN_READ_WRITE = 0x2,
  OPEN_CREATE = 0x100,
  /* Same number as OPEN_CREATE but no clash: one belongs in the mode argument of OpenFn, the other
     in flags. */
  MODE_READ = 0x100,
  MODE_WRITE = 0x80
};

/* Seek origins. */
enum { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

/* Declared ahead of their definitions because the callback types below take pointers to them. */
typedef struct HostBitmap HostBitmap;
typedef struct FileSummary FileSummary;

/* In this and the next four types the user value comes last and is handed through for the host's
   own use; FileIoTable holds a separate one for each function. */
typedef int32_t(SUNRAS_CALL *OpenFn)(const char *path, int32_t flags, int32_t mode, uint32_t user);
typedef int32_t(SUNRAS_CALL *ReadFn)(int32_t handle, void *buffer, int32_t count, uint32_t user);
typedef int32_t(SUNRAS_CALL *WriteFn)(int32_t handle, const void *buffer, int32_t count, uint32_t user);
typedef int32_t(SUNRAS_CALL *SeekFn)(int32_t handle, int32_t offset, int32_t origin, uint32_t user);
typedef int32_t(SUNRAS_CALL *CloseFn)(int32_t handle, uint32_t user);

/* Test flags with & and not ==: a first row carries at least 3 | 4 = 7, which is not equal to
   ROW_FIRST. */
typedef int32_t(SUNRAS_CALL *RowCallback)(FileSummary *summary, HostBitmap *bitmap, uint8_t *row,
                                          int32_t flags, int32_t rowIndex, int32_t rowCount,
                                          uint32_t userData);
/* The double pointers are outputs. The host stores the converted bitmap, a row buffer and a
   palette block through them, and they must stay valid while rows are being converted. */
typedef int32_t(SUNRAS_CALL *ConvertBegin)(HostBitmap *source, HostBitmap **converted,
                                           int32_t bitsPerPixel, int32_t *flags, uint8_t **rowBuffer,
                                           int32_t rowCount, uint32_t convertArg1,
                                           uint32_t convertArg2, uint8_t **paletteBlock);
typedef int32_t(SUNRAS_CALL *ConvertEnd)(HostBitmap *source, HostBitmap **converted, int32_t *flags,
                                         uint8_t **rowBuffer, uint8_t **paletteBlock);
/* Writes one row of the image, in the file's layout, to destination; rowIndex counts from 0. */
typedef int32_t(SUNRAS_CALL *ConvertRow)(HostBitmap *source, HostBitmap *converted,
                                         uint8_t *destination, int32_t rowIndex, int32_t rowCount,
                                         int32_t flags, uint32_t convertArg1, uint32_t convertArg2,
                                         uint8_t *paletteBlock);
typedef int32_t(SUNRAS_CALL *HotKeyCallback)(int32_t code, uint32_t modifiers, int32_t user);

#pragma pack(push, 1)

/* Five functions followed by their five user values in the same order, so each value lies 20 bytes
   after its function: readFn at 4, readUser at 24. */
typedef struct FileIoTable {
  OpenFn openFn;
  ReadFn readFn;
  WriteFn writeFn;
  SeekFn seekFn;
  CloseFn closeFn;
  uint32_t openUser;
  uint32_t readUser;
  uint32_t writeUser;
  uint32_t seekUser;
  uint32_t closeUser;
} FileIoTable;

/* The number in a reserved member's name is its byte offset: tempPath ends at 80 + 260 = 340, and
   16 reserved bytes lead to hotKeyWindow at 356. Keep name and length in step when a reserved
   range is split to name a new member. */
typedef struct ThreadSettings {
  uint8_t reserved0[4];
  FileIoTable io;
  /* Nine values of 4 bytes fill 44 to 79, right up to tempPath. */
  int32_t options[9];
  char tempPath[260];
  uint8_t reserved340[16];
  void *hotKeyWindow;
  int32_t hotKeyCode;
  uint32_t hotKeyModifiers;
  HotKeyCallback hotKeyCallback;
  int32_t hotKeyUser;
  uint8_t reserved376[12];
  uint32_t kernelValue;
} ThreadSettings;

struct FileSummary {
  uint8_t reserved0[4];
  int32_t format;
  uint8_t reserved8[16];
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  uint8_t reserved36[4];
  int32_t imageSize;
  /* Takes bytes 44 to 67, so a terminated name has at most 23 characters. */
  char compressionName[24];
  int32_t highBitDepth;
};

struct HostBitmap {
  uint8_t reserved0[12];
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  uint8_t reserved24[16];
  int32_t colorCount;
  uint8_t reserved44[4];
  int32_t rowOrder;
  int32_t colorOrder;
};

typedef struct InfoRequest {
  uint8_t reserved0[4];
  /* Already open when the request is made; the load benchmark opens it before the call and closes
     it afterwards. */
  int32_t fileHandle;
  FileSummary *fileSummary;
  uint8_t reserved12[48];
  ThreadSettings *settings;
} InfoRequest;

typedef struct LoadRequest {
  const char *fileName;
  HostBitmap *bitmap;
  uint8_t reserved8[4];
  RowCallback rowCallback;
  /* Returned unchanged as the last argument of rowCallback. With 32-bit pointers it can carry an
     address, as the load benchmark does with its sink. */
  uint32_t userData;
  uint8_t reserved20[32];
  int32_t readBufferSize;
  uint8_t reserved56[32];
  FileSummary *fileSummary;
  uint8_t reserved92[1656];
  ThreadSettings *settings;
} LoadRequest;

/* This record depends on the packing most visibly: 28 + 1666 puts convertBegin at 1694, which is
   not a multiple of 4. With natural alignment the compiler would move it to 1696 and the host's
   pointers would be read from the wrong bytes. */
typedef struct SaveRequest {
  const char *fileName;
  HostBitmap *bitmap;
  int32_t bitsPerPixel;
  int32_t format;
  int32_t flags;
  uint32_t convertArg1;
  uint32_t convertArg2;
  uint8_t reserved28[1666];
  ConvertBegin convertBegin;
  ConvertEnd convertEnd;
  ConvertRow convertRow;
  uint8_t reserved1706[212];
  ThreadSettings *settings;
} SaveRequest;

#pragma pack(pop)

/* The exports, reached by ordinal: fltInfo 100, fltLoad 101, fltSave 102. */
enum { ORDINAL_DLLMAIN = 1, ORDINAL_INFO = 100, ORDINAL_LOAD = 101, ORDINAL_SAVE = 102 };
/* An address looked up by ordinal carries no signature. Calling it through these types supplies
   the argument and the calling convention. */
typedef int32_t(SUNRAS_CALL *FltInfoFn)(InfoRequest *request);
typedef int32_t(SUNRAS_CALL *FltLoadFn)(LoadRequest *request);
typedef int32_t(SUNRAS_CALL *FltSaveFn)(SaveRequest *request);

#ifdef __cplusplus
}
#endif

/* Layout checks: a record that drifts by one byte does not compile. */
#define SUNRAS_AT(T, m, off) SUNRAS_STATIC_ASSERT(offsetof(T, m) == (off), #T "." #m " offset")
#include <stddef.h>
/* With 8-byte pointers readFn would move from 4 to 8 and everything behind it would shift too.
   This check states the cause in one message. */
SUNRAS_STATIC_ASSERT(sizeof(void *) == 4, "sunras records need 32-bit pointers");
SUNRAS_AT(FileIoTable, openFn, 0);
SUNRAS_AT(FileIoTable, readFn, 4);
SUNRAS_AT(FileIoTable, writeFn, 8);
SUNRAS_AT(FileIoTable, seekFn, 12);
SUNRAS_AT(FileIoTable, closeFn, 16);
SUNRAS_AT(FileIoTable, openUser, 20);
SUNRAS_AT(FileIoTable, readUser, 24);
SUNRAS_AT(FileIoTable, writeUser, 28);
SUNRAS_AT(FileIoTable, seekUser, 32);
SUNRAS_AT(FileIoTable, closeUser, 36);
/* The offset checks cannot notice a member added at the end; the size can. It matters here because
   the table is embedded in ThreadSettings, where options must start at 4 + 40 = 44. */
SUNRAS_STATIC_ASSERT(sizeof(FileIoTable) == 40, "FileIoTable size");
SUNRAS_AT(ThreadSettings, io, 4);
SUNRAS_AT(ThreadSettings, options, 44);
SUNRAS_AT(ThreadSettings, tempPath, 80);
SUNRAS_AT(ThreadSettings, hotKeyWindow, 356);
SUNRAS_AT(ThreadSettings, hotKeyCode, 360);
SUNRAS_AT(ThreadSettings, hotKeyModifiers, 364);
SUNRAS_AT(ThreadSettings, hotKeyCallback, 368);
SUNRAS_AT(ThreadSettings, hotKeyUser, 372);
SUNRAS_AT(ThreadSettings, kernelValue, 388);
SUNRAS_STATIC_ASSERT(sizeof(ThreadSettings) == 392, "ThreadSettings size");
/* Only named members are checked. A reserved range of the wrong length shows up as a wrong offset
   in the member after it. */
SUNRAS_AT(FileSummary, format, 4);
SUNRAS_AT(FileSummary, width, 24);
SUNRAS_AT(FileSummary, height, 28);
SUNRAS_AT(FileSummary, bitsPerPixel, 32);
SUNRAS_AT(FileSummary, imageSize, 40);
SUNRAS_AT(FileSummary, compressionName, 44);
SUNRAS_AT(FileSummary, highBitDepth, 68);
SUNRAS_AT(HostBitmap, width, 12);
SUNRAS_AT(HostBitmap, height, 16);
SUNRAS_AT(HostBitmap, bitsPerPixel, 20);
SUNRAS_AT(HostBitmap, colorCount, 40);
SUNRAS_AT(HostBitmap, rowOrder, 48);
SUNRAS_AT(HostBitmap, colorOrder, 52);
SUNRAS_AT(InfoRequest, fileHandle, 4);
SUNRAS_AT(InfoRequest, fileSummary, 8);
SUNRAS_AT(InfoRequest, settings, 60);
SUNRAS_AT(LoadRequest, fileName, 0);
SUNRAS_AT(LoadRequest, bitmap, 4);
SUNRAS_AT(LoadRequest, rowCallback, 12);
SUNRAS_AT(LoadRequest, userData, 16);
SUNRAS_AT(LoadRequest, readBufferSize, 52);
SUNRAS_AT(LoadRequest, fileSummary, 88);
SUNRAS_AT(LoadRequest, settings, 1748);
SUNRAS_AT(SaveRequest, fileName, 0);
SUNRAS_AT(SaveRequest, bitmap, 4);
SUNRAS_AT(SaveRequest, bitsPerPixel, 8);
SUNRAS_AT(SaveRequest, format, 12);
SUNRAS_AT(SaveRequest, flags, 16);
SUNRAS_AT(SaveRequest, convertArg1, 20);
SUNRAS_AT(SaveRequest, convertArg2, 24);
SUNRAS_AT(SaveRequest, convertBegin, 1694);
SUNRAS_AT(SaveRequest, convertEnd, 1698);
SUNRAS_AT(SaveRequest, convertRow, 1702);
/* 1706 + 212 = 1918, again not a multiple of 4, so this check also fails if the packing is lost. */
SUNRAS_AT(SaveRequest, settings, 1918);
#undef SUNRAS_AT

#endif /* SUNRAS_HOST_H */
