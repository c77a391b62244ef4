# Fails when a source file includes a header of a layer above its own.
#
#   cmake -DSOURCE_DIR=DIR -DLAYERS=core,input,... [-DSTAMP=FILE] -P check_layers.cmake
#
# LAYERS names the source folders under SOURCE_DIR from the bottom up. A file
# in folder L may include headers of L and of the folders before L, by a
# relative path ("../core/settings.h") or from the project root
# ("core/settings.h", which the include path also allows). Every fault is
# reported as FILE:LINE with both layers before the check fails. STAMP, when
# given, is touched after a clean check, for the build's custom command.
cmake_minimum_required(VERSION 3.25)

foreach(required SOURCE_DIR LAYERS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_layers.cmake: -D${required}=... is missing")
  endif()
endforeach()
string(REPLACE "," ";" layers "${LAYERS}")
string(REPLACE ";" "|" layer_names "${layers}")

set(faults 0)
set(rank 0)
foreach(layer IN LISTS layers)
  set(rank_${layer} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()

foreach(layer IN LISTS layers)
  file(GLOB files LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.h")
  list(SORT files)
  foreach(file IN LISTS files)
    # One list element per line: characters that CMake lists treat specially
    # are replaced first, so that line numbers stay right.
    file(READ "${SOURCE_DIR}/${file}" text)
    string(REGEX REPLACE "[][;\\\\]" "_" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)?(${layer_names})/")
        continue()
      endif()
      set(target ${CMAKE_MATCH_2})
      if(rank_${target} GREATER rank_${layer})
        message(SEND_ERROR "${file}:${number}: layer '${layer}' includes a header of '${target}', "
                           "a layer above it (layers from the bottom up: ${LAYERS})")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "check_layers.cmake: ${faults} include(s) break the layer order")
endif()
if(DEFINED STAMP)
  file(TOUCH "${STAMP}")
endif()
