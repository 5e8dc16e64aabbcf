# libjpeg-turbo, rasconv's JPEG decoder: Debian's source (tools/setup.sh
# fetches it into build/third_party) built as a static library once per
# build tree, with nasm for its SIMD code (chosen at run time by the
# processor, so older processors keep the plain C paths).  Only the library
# is built: no shared library, no TurboJPEG API, no programs, nothing
# installed (its CMake still wants an absolute install prefix).
#
# sunras_libjpeg_turbo(NAME [C_FLAGS flags...]) defines the imported static
# library NAME, with the library's headers (jpeglib.h and the jconfig.h of
# its build) as its include directories.  The compilers are this project's
# (the MinGW toolchain file, or the native lane's clang); C_FLAGS are added
# to the library's own (the native lane's -m32 and sanitizers).
include(ExternalProject)

set(SUNRAS_JPEG_SOURCE ${CMAKE_SOURCE_DIR}/build/third_party/libjpeg-turbo CACHE PATH
  "libjpeg-turbo's source tree (tools/setup.sh fetches it)")
if(NOT EXISTS ${SUNRAS_JPEG_SOURCE}/jpeglib.h)
  message(FATAL_ERROR "libjpeg-turbo's source not found in ${SUNRAS_JPEG_SOURCE}: run tools/setup.sh")
endif()
find_program(SUNRAS_NASM nasm)
if(NOT SUNRAS_NASM)
  message(FATAL_ERROR "nasm not found (libjpeg-turbo's SIMD code): install nasm (tools/setup.sh does)")
endif()

function(sunras_libjpeg_turbo name)
  cmake_parse_arguments(J "" "" "C_FLAGS" ${ARGN})
  set(binary ${CMAKE_BINARY_DIR}/third_party/${name})
  # Signed arithmetic wraps (-fwrapv), in both builds: on corrupt data the
  # block smoothing of a progressive file whose coefficients are incomplete
  # multiplies a quantizer by a coefficient past the range of a long
  # (fuzz/regressions/jpeg); the product only feeds a pixel value, which the
  # library clamps through its range table, and wrapping makes it defined.
  string(REPLACE ";" " " flags "-fwrapv;${J_C_FLAGS}")
  # Position-independent code for Linux's PIE executables (its SIMD code
  # then needs no text relocations); a Windows executable has no need.
  if(WIN32)
    set(pic 0)
  else()
    set(pic 1)
  endif()
  set(args -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=0 -DENABLE_STATIC=1 -DWITH_TURBOJPEG=0
    -DREQUIRE_SIMD=1 -DCMAKE_ASM_NASM_COMPILER=${SUNRAS_NASM} "-DCMAKE_C_FLAGS=${flags}"
    -DCMAKE_POSITION_INDEPENDENT_CODE=${pic} -DCMAKE_INSTALL_PREFIX=${binary}/unused-install)
  if(CMAKE_TOOLCHAIN_FILE)
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
  else()
    list(APPEND args -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER})
  endif()
  ExternalProject_Add(${name}_build
    SOURCE_DIR ${SUNRAS_JPEG_SOURCE}
    BINARY_DIR ${binary}
    CMAKE_ARGS ${args}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${binary} --target jpeg-static
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${binary}/libjpeg.a
    LOG_CONFIGURE 1 LOG_BUILD 1 LOG_OUTPUT_ON_FAILURE 1)
  # The imported target's include directories must exist when CMake generates.
  file(MAKE_DIRECTORY ${binary})
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${binary}/libjpeg.a
    INTERFACE_INCLUDE_DIRECTORIES "${SUNRAS_JPEG_SOURCE};${binary}")
  add_dependencies(${name} ${name}_build)
endfunction()
