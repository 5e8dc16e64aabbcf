# The compiler warnings of every build, in one list: the MinGW product, the
# stand-in kernel, tests, benchmarks, the kit example and rasconv, and the
# native lane.  A warning fails the build.  Third-party sources added with
# sunras_add_third_party are built without them.
set(SUNRAS_WARNINGS -Wall -Wextra -Werror)
# The product code (boundary/, sunraster/, threadrt/, plugin/) and rasconv
# (tools/rasconv, and its portable parts in the native lane) also convert
# no value implicitly to a narrower or differently signed type.
set(SUNRAS_PRODUCT_WARNINGS -Wconversion)

# C and C++ only: the resource compiler takes no warning options.
string(REPLACE ";" "$<SEMICOLON>" _sunras_warning_list "${SUNRAS_WARNINGS}")
set(SUNRAS_WARNING_OPTION "$<$<COMPILE_LANGUAGE:C,CXX>:${_sunras_warning_list}>")
add_compile_options("${SUNRAS_WARNING_OPTION}")

# add_subdirectory for code the project does not own (GoogleTest): its
# targets get every compile option of this folder except the warnings.
function(sunras_add_third_party source binary)
  get_directory_property(options COMPILE_OPTIONS)
  set(third_party ${options})
  list(REMOVE_ITEM third_party "${SUNRAS_WARNING_OPTION}")
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${third_party}")
  add_subdirectory(${source} ${binary} EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()
