# The native lane: the codec built as 32-bit Linux code (-m32, where the
# host records keep their layout) with AddressSanitizer and UBSan, linked to
# the in-memory host of fuzz/native_host.cpp.  It gives libFuzzer targets and
# the GoogleTest programs (tests/native) that run the seed corpus, the regression
# inputs and the unit tests of rasconv's portable parts.
# Configure with clang: tools/native-test.sh does it all.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The native lane needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Everything, GoogleTest included, is 32-bit.
add_compile_options(-m32)
add_link_options(-m32)

set(NATIVE_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(NATIVE_PRODUCT_FLAGS ${SUNRAS_PRODUCT_WARNINGS} -fno-exceptions -fno-rtti)

