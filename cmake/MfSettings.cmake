# One interface target carries the settings that every project target shares.
add_library(mf_settings INTERFACE)
target_compile_features(mf_settings INTERFACE cxx_std_20)
target_compile_definitions(mf_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_USE_QSTRINGBUILDER
  QT_DISABLE_DEPRECATED_BEFORE=0x060400)
target_include_directories(mf_settings INTERFACE
  "${PROJECT_SOURCE_DIR}/src"
  "${PROJECT_BINARY_DIR}/generated")

if(MSVC)
  target_compile_options(mf_settings INTERFACE /utf-8 /W4 /permissive- /Zc:__cplusplus)
  if(MF_WARNINGS_AS_ERRORS)
    target_compile_options(mf_settings INTERFACE /WX)
  endif()
else()
  target_compile_options(mf_settings INTERFACE -Wall -Wextra -Wpedantic -Wundef)
  if(MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # MinGW GCC 12 reports -Wrestrict inside libstdc++'s own string code
    # (std::string::_M_replace, inlined into callers) for overlaps that
    # cannot happen; the warning says nothing about project code there.
    target_compile_options(mf_settings INTERFACE -Wno-restrict)
  endif()
  if(MF_WARNINGS_AS_ERRORS)
    target_compile_options(mf_settings INTERFACE -Werror)
  endif()
endif()

if(MF_SANITIZE)
  if(MSVC)
    target_compile_options(mf_settings INTERFACE /fsanitize=address)
  else()
    target_compile_options(mf_settings INTERFACE
      -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(mf_settings INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
  endif()
endif()
if(MF_SANITIZE_THREAD)
  if(MF_SANITIZE)
    message(FATAL_ERROR "MF_SANITIZE_THREAD cannot be combined with MF_SANITIZE")
  endif()
  target_compile_options(mf_settings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(mf_settings INTERFACE -fsanitize=thread)
endif()

if(MF_FUZZ)
  # Coverage for libFuzzer everywhere, with the sanitizers that make bugs crash.
  target_compile_options(mf_settings INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(mf_settings INTERFACE -fsanitize=address,undefined)
endif()

# #cmakedefine01 wants variables; spell the options as 0/1 for the header.
foreach(opt MF_WITH_TEXT_GENERATION MF_WITH_TEMPLATE_EDITOR MF_STALL_PROBE)
  if(${opt})
    set(${opt}_01 1)
  else()
    set(${opt}_01 0)
  endif()
endforeach()
