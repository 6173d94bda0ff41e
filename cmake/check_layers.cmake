# The layer check: cmake -DSOURCE_DIR=<tree> -P check_layers.cmake
#
# Reads cmake/layers.txt and fails (listing every fault) when
#   - a source file includes a header of a folder on its own layer or above;
#   - an include names a header in no folder of the layers;
#   - code of the suite outside platform/ includes a host header for files,
#     the terminal, processes or signals (tests, the end-to-end harness, the
#     benchmarks and the fuzz targets may);
#   - a folder with sources is missing from the layers;
#   - the README's layout table does not name a folder of the layers.
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<tree> -P check_layers.cmake")
endif()

# Folders whose code may use host headers besides platform/.
set(host_free tests/e2e bench fuzz)
set(host_headers
  "unistd\\.h" "fcntl\\.h" "termios\\.h" "signal\\.h" "csignal" "spawn\\.h" "dirent\\.h"
  "sys/[a-z_]+\\.h" "curses\\.h" "ncurses[a-z_]*\\.h" "filesystem" "fstream")
list(JOIN host_headers "|" host_re)

set(faults "")
macro(fault text)
  string(APPEND faults "  ${text}\n")
endmacro()

# ---- the table ------------------------------------------------------------
file(STRINGS ${SOURCE_DIR}/cmake/layers.txt rows)
set(folders "")
set(rank 0)
foreach(row IN LISTS rows)
  string(STRIP "${row}" row)
  if(row STREQUAL "" OR row MATCHES "^#")
    continue()
  endif()
  separate_arguments(words UNIX_COMMAND "${row}")
  list(POP_FRONT words layer)
  foreach(f IN LISTS words)
    set(rank_${f} ${rank})
    set(layer_${f} ${layer})
    list(APPEND folders ${f})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()
# Longest folder names first, so that anafac/access wins over anafac.
list(SORT folders)
list(REVERSE folders)

# The folder of the table that holds `path` (relative to the tree), or "".
function(owner_of path out)
  foreach(f IN LISTS folders)
    string(LENGTH "${f}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${f}/")
      set(${out} ${f} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# ---- includes -------------------------------------------------------------
set(files "")
foreach(f IN LISTS folders)
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${f}/*.cpp ${SOURCE_DIR}/${f}/*.h)
  list(APPEND files ${found})
endforeach()
list(REMOVE_DUPLICATES files)
list(SORT files)
foreach(file IN LISTS files)
  owner_of(${file} own)
  file(STRINGS ${SOURCE_DIR}/${file} incs REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  get_filename_component(base ${file} NAME)
  set(is_test FALSE)
  if(base MATCHES "test")
    set(is_test TRUE)
  endif()
  foreach(line IN LISTS incs)
    if(line MATCHES "include[ \t]*\"([^\"]+)\"")
      set(inc ${CMAKE_MATCH_1})
      owner_of(${inc} to)
      if(to STREQUAL "")
        fault("${file}: includes \"${inc}\", which lies in no folder of the layers")
      elseif(NOT to STREQUAL own AND NOT rank_${to} LESS rank_${own})
        fault("${file}: includes \"${inc}\": ${to}/ (layer ${layer_${to}}) is not below ${own}/ (layer ${layer_${own}})")
      endif()
    elseif(line MATCHES "include[ \t]*<(${host_re})>")
      if(NOT own STREQUAL "platform" AND NOT own IN_LIST host_free AND NOT is_test)
        fault("${file}: includes the host header <${CMAKE_MATCH_1}>; only platform/ talks to the host")
      endif()
    endif()
  endforeach()
endforeach()

# ---- every folder with sources is in the table ------------------------------
file(GLOB_RECURSE all RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
foreach(file IN LISTS all)
  if(file MATCHES "^(build[^/]*|out|cmake|\\.[^/]*)/")
    continue()
  endif()
  owner_of(${file} own)
  if(own STREQUAL "")
    fault("${file}: its folder is missing from cmake/layers.txt")
  endif()
endforeach()

# ---- the README names every folder ------------------------------------------
file(READ ${SOURCE_DIR}/README.md readme)
foreach(f IN LISTS folders)
  string(FIND "${readme}" "| `${f}/`" at)
  if(at LESS 0)
    fault("README.md: the layout table does not name `${f}/`")
  endif()
endforeach()

if(NOT faults STREQUAL "")
  message(FATAL_ERROR "The layers are broken:\n${faults}")
endif()
list(LENGTH files n)
message(STATUS "layers hold: ${n} files checked")
