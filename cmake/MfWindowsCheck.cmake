# Script mode (cmake -P): writes a Ninja file that compiles every source of
# a configured build once more, syntax only, with the MinGW-w64 cross
# compiler, so that the code is read as a Windows compiler reads it: _WIN32
# defined, the Windows headers behind the C++ library, Qt's headers under the
# win32-g++ mkspec, and the Windows platform layer in place of the POSIX one.
#
#   cmake -DBUILD_DIR=<configured build> -DCHECK_DIR=<out> -DCXX=<mingw g++>
#         -DSOURCE_DIR=<repository> -P MfWindowsCheck.cmake
#
# Qt's configuration headers stay those of the Linux build, and MinGW is not
# MSVC: this catches Linux-only code and clashes with the Windows headers
# early, it does not stand in for the MSVC build.
cmake_minimum_required(VERSION 3.19)

foreach(var BUILD_DIR CHECK_DIR CXX SOURCE_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MfWindowsCheck: ${var} is not set")
  endif()
endforeach()

set(db "${BUILD_DIR}/compile_commands.json")
if(NOT EXISTS "${db}")
  message(FATAL_ERROR "MfWindowsCheck: ${db} is missing; configure and build first")
endif()
file(READ "${db}" json)

# Header-only libraries and ICU's headers, without the rest of /usr/include
# (whose C library headers are Linux's).
set(shim "${CHECK_DIR}/include")
file(REMOVE_RECURSE "${CHECK_DIR}")
file(MAKE_DIRECTORY "${shim}" "${CHECK_DIR}/stamps")
foreach(dir nlohmann unicode benchmark)
  if(EXISTS "/usr/include/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${shim}/${dir}" SYMBOLIC)
  endif()
endforeach()

# Turns one compile command of the Linux build into the syntax check.
function(windows_command out command)
  # The compiler is the first word (a regex anchored at ^ would match again
  # after each replacement).
  string(FIND "${command}" " " space)
  string(SUBSTRING "${command}" ${space} -1 rest)
  set(c "\"${CXX}\"${rest}")
  string(REPLACE "mkspecs/linux-g++" "mkspecs/win32-g++" c "${c}")
  string(REGEX REPLACE " -fPIC( |$)" " " c "${c}")
  string(REGEX REPLACE " -Werror( |$)" " " c "${c}")
  string(REGEX REPLACE " -o [^ ]+ " " " c "${c}")
  string(APPEND c " -fsyntax-only -isystem \"${shim}\"")
  string(REPLACE "$" "$$" c "${c}")
  set(${out} "${c}" PARENT_SCOPE)
endfunction()

set(ninja "rule check\n  command = cd \"$dir\" && $cmd && touch \"${CHECK_DIR}/$out\"\n  description = windows: $file\n\n")
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
set(checked 0)
foreach(i RANGE ${last})
  string(JSON file GET "${json}" ${i} file)
  string(JSON dir GET "${json}" ${i} directory)
  string(JSON command GET "${json}" ${i} command)
  file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
  # Sources of the repository only; generated moc files and the POSIX layer
  # are not part of a Windows build's own code.
  if(rel MATCHES "^\\.\\./" OR rel MATCHES "_autogen/" OR rel MATCHES "platform_posix\\.cpp$")
    continue()
  endif()
  set(units "${file}")
  # The Windows layer is compiled only on Windows: check it with the flags
  # of its neighbour.
  if(rel MATCHES "platform/platform_common\\.cpp$")
    string(REPLACE "platform_common.cpp" "platform_windows.cpp" twin "${file}")
    list(APPEND units "${twin}")
  endif()
  foreach(unit IN LISTS units)
    string(REPLACE "${file}" "${unit}" unit_command "${command}")
    windows_command(cmd "${unit_command}")
    file(RELATIVE_PATH unit_rel "${SOURCE_DIR}" "${unit}")
    string(MAKE_C_IDENTIFIER "${unit_rel}" stamp)
    string(APPEND ninja "build stamps/${stamp}: check\n  dir = ${dir}\n  cmd = ${cmd}\n  file = ${unit_rel}\n\n")
    math(EXPR checked "${checked} + 1")
  endforeach()
endforeach()
file(WRITE "${CHECK_DIR}/build.ninja" "${ninja}")
message(STATUS "MfWindowsCheck: ${checked} sources to check")
