// Inputs that cannot seek are recognised by their handle and read whole,
// through a pipe's end; a disk file is not one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <string>
#include <thread>

#include "support/scratch_dir.h"
#include "tools/rasconv/files/stream_input.h"

namespace {

TEST(StreamInput, APipeIsReadToItsEnd) {
  HANDLE readEnd, writeEnd;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 4096));
  EXPECT_TRUE(HandleIsStream(readEnd));
  std::string sent;
  for (int i = 0; sent.size() < 3u << 20; i++) sent += std::to_string(i) + ",";  // past the first buffer size
  std::thread writer([&] {
    DWORD put = 0;
    for (size_t at = 0; at < sent.size(); at += put)
      if (!WriteFile(writeEnd, sent.data() + at, static_cast<DWORD>(sent.size() - at < 10000 ? sent.size() - at : 10000), &put, nullptr)) break;
    CloseHandle(writeEnd);
  });
  uint8_t *data = nullptr;
  uint32_t size = 0, error = 0;
  EXPECT_TRUE(ReadStreamWhole(readEnd, &data, &size, &error)) << error;
  writer.join();
  EXPECT_EQ(std::string(reinterpret_cast<char *>(data), size), sent);
  free(data);
  CloseHandle(readEnd);
}

TEST(StreamInput, DevicesAreStreamsFilesAreNot) {
  ScratchDir dir;
  ASSERT_TRUE(PutFile(L"file.ras", "x"));
  HANDLE file = CreateFileW(L"file.ras", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(HandleIsStream(file));
  EXPECT_TRUE(HandleIsStream(nul));
  uint8_t *data = nullptr;
  uint32_t size = 1, error = 0;
  EXPECT_TRUE(ReadStreamWhole(nul, &data, &size, &error));  // empty, but a buffer
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(size, 0u);
  free(data);
  CloseHandle(file);
  CloseHandle(nul);
}

}  // namespace
