/* Every record of the host kit's headers, member by member: compiled by each
 * compiler and language mode a host may use, every build must arrive at the
 * same sizes and offsets (the numbers below), or it does not compile.  Each
 * check is one line, so that each typedef gets a name of its own. */
#include <stddef.h>

#include "sunras/host.h"
#include "sunras/hostkernel.h"

#define LAYOUT_CAT2(a, b) a##b
#define LAYOUT_CAT(a, b) LAYOUT_CAT2(a, b)
#define LAYOUT_IS(value, expected) \
  typedef char LAYOUT_CAT(layout_check_, __LINE__)[(value) == (expected) ? 1 : -1]
#define AT(T, m, offset) LAYOUT_IS(offsetof(T, m), offset)
#define SIZE(T, size) LAYOUT_IS(sizeof(T), size)

SIZE(void *, 4);
SIZE(int32_t, 4);

SIZE(FileIoTable, 40);
AT(FileIoTable, openFn, 0);
AT(FileIoTable, readFn, 4);
AT(FileIoTable, writeFn, 8);
AT(FileIoTable, seekFn, 12);
AT(FileIoTable, closeFn, 16);
AT(FileIoTable, openUser, 20);
AT(FileIoTable, readUser, 24);
AT(FileIoTable, writeUser, 28);
AT(FileIoTable, seekUser, 32);
AT(FileIoTable, closeUser, 36);

SIZE(ThreadSettings, 392);
AT(ThreadSettings, reserved0, 0);
AT(ThreadSettings, io, 4);
AT(ThreadSettings, io.closeUser, 40);
AT(ThreadSettings, options, 44);
AT(ThreadSettings, tempPath, 80);
AT(ThreadSettings, reserved340, 340);
AT(ThreadSettings, hotKeyWindow, 356);
AT(ThreadSettings, hotKeyCode, 360);
AT(ThreadSettings, hotKeyModifiers, 364);
AT(ThreadSettings, hotKeyCallback, 368);
AT(ThreadSettings, hotKeyUser, 372);
AT(ThreadSettings, reserved376, 376);
AT(ThreadSettings, kernelValue, 388);

SIZE(FileSummary, 72);
AT(FileSummary, reserved0, 0);
AT(FileSummary, format, 4);
AT(FileSummary, reserved8, 8);
AT(FileSummary, width, 24);
AT(FileSummary, height, 28);
AT(FileSummary, bitsPerPixel, 32);
AT(FileSummary, reserved36, 36);
AT(FileSummary, imageSize, 40);
AT(FileSummary, compressionName, 44);
AT(FileSummary, highBitDepth, 68);

SIZE(HostBitmap, 56);
AT(HostBitmap, reserved0, 0);
AT(HostBitmap, width, 12);
AT(HostBitmap, height, 16);
AT(HostBitmap, bitsPerPixel, 20);
AT(HostBitmap, reserved24, 24);
AT(HostBitmap, colorCount, 40);
AT(HostBitmap, reserved44, 44);
AT(HostBitmap, rowOrder, 48);
AT(HostBitmap, colorOrder, 52);

SIZE(InfoRequest, 64);
AT(InfoRequest, reserved0, 0);
AT(InfoRequest, fileHandle, 4);
AT(InfoRequest, fileSummary, 8);
AT(InfoRequest, reserved12, 12);
AT(InfoRequest, settings, 60);

SIZE(LoadRequest, 1752);
AT(LoadRequest, fileName, 0);
AT(LoadRequest, bitmap, 4);
AT(LoadRequest, reserved8, 8);
AT(LoadRequest, rowCallback, 12);
AT(LoadRequest, userData, 16);
AT(LoadRequest, reserved20, 20);
AT(LoadRequest, readBufferSize, 52);
AT(LoadRequest, reserved56, 56);
AT(LoadRequest, fileSummary, 88);
AT(LoadRequest, reserved92, 92);
AT(LoadRequest, settings, 1748);

SIZE(SaveRequest, 1922);
AT(SaveRequest, fileName, 0);
AT(SaveRequest, bitmap, 4);
AT(SaveRequest, bitsPerPixel, 8);
AT(SaveRequest, format, 12);
AT(SaveRequest, flags, 16);
AT(SaveRequest, convertArg1, 20);
AT(SaveRequest, convertArg2, 24);
AT(SaveRequest, reserved28, 28);
AT(SaveRequest, convertBegin, 1694);
AT(SaveRequest, convertEnd, 1698);
AT(SaveRequest, convertRow, 1702);
AT(SaveRequest, reserved1706, 1706);
AT(SaveRequest, settings, 1918);

/* The constants a host writes into records or compares results with. */
LAYOUT_IS(RESULT_NULL_RECORD, -13);
LAYOUT_IS(RESULT_HOTKEY_WINDOW_FAILED, -313);
LAYOUT_IS(FORMAT_SUN_RASTER_RLE, 288);
LAYOUT_IS(OPEN_READ_WRITE | OPEN_CREATE, 0x102);
LAYOUT_IS(ORDINAL_SAVE, 102);
LAYOUT_IS(KERNEL_ORDINAL_ALLOC_ZEROED, 285);

/* One object file per build needs one external definition. */
int SunrasLayoutChecked(void) { return (int)sizeof(SaveRequest); }
