# The layering table at work: scratch projects that use cmake/Stratavo.cmake, each configured
# once; a wrong link or include path must stop the configure step with a message naming both
# libraries, and an allowed one must pass.
#   cmake -DSV_ROOT=<source root> -DWORK=<scratch folder> [-DCXX=<compiler>] -P LayeringTest.cmake
if(NOT SV_ROOT OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -DSV_ROOT=<source root> -DWORK=<folder> -P ${CMAKE_SCRIPT_MODE_FILE}")
endif()

# expect_outcome(<name> <expected: "ok" or a regular expression> <step> <exit code> <output>)
function(expect_outcome name expect step rc out)
  string(REGEX REPLACE "[ \t\r\n]+" " " _flat "${out}")
  if(expect STREQUAL "ok")
    if(NOT rc EQUAL 0)
      message(SEND_ERROR "${name}: ${step} failed:\n${out}")
    else()
      message(STATUS "${name}: ${step} passed")
    endif()
  elseif(rc EQUAL 0)
    message(SEND_ERROR "${name}: ${step} passed; expected \"${expect}\"")
  elseif(NOT _flat MATCHES "${expect}")
    message(SEND_ERROR "${name}: ${step} failed without \"${expect}\":\n${out}")
  else()
    message(STATUS "${name}: refused (${expect})")
  endif()
endfunction()

# scratch_case(<name> <expected: "ok" or a regular expression of the error> <folder> <text> ...)
# Each folder gets the CMake text given and one source file; top-level folders are added by
# the scratch project's root. The folder "-" adds its text to the root itself.
function(scratch_case name expect)
  set(_src ${WORK}/src)
  file(REMOVE_RECURSE ${_src})
  set(_root "cmake_minimum_required(VERSION 3.25)\nproject(LayeringScratch LANGUAGES CXX)\n")
  string(APPEND _root "include(\"${SV_ROOT}/cmake/Stratavo.cmake\")\n")
  set(_args ${ARGN})
  while(_args)
    list(POP_FRONT _args _folder _text)
    if(_folder STREQUAL "-")
      string(APPEND _root "${_text}\n")
      continue()
    endif()
    file(WRITE ${_src}/${_folder}/CMakeLists.txt "${_text}\n")
    file(WRITE ${_src}/${_folder}/src/Scratch.cpp "int scratch() { return 0; }\n")
    file(WRITE ${_src}/${_folder}/Main.cpp "int main() { return 0; }\n")
    if(NOT _folder MATCHES "/")
      string(APPEND _root "add_subdirectory(${_folder})\n")
    endif()
  endwhile()
  file(WRITE ${_src}/CMakeLists.txt "${_root}")
  set(_compiler)
  if(CXX)
    set(_compiler -DCMAKE_CXX_COMPILER=${CXX})
  endif()
  # One build folder for every case: the compiler is probed once.
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${_src} -B ${WORK}/build -G Ninja ${_compiler}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  expect_outcome("${name}" "${expect}" "the configure step" "${_rc}" "${_out}")
endfunction()

set(_fdo [=[sv_add_library(fdoapi EXPORT_MACRO FDOAPI_EXPORT EXPORT_HEADER Fdo/FdoApiExport.h)]=])
set(_featuredb [=[sv_add_library(featuredb EXPORT_MACRO FEATUREDB_EXPORT
  EXPORT_HEADER featuredb/FeatureDbExport.h LINK fdoapi)]=])
set(_csmap [=[sv_add_library(csmap EXPORT_MACRO CSMAP_EXPORT EXPORT_HEADER csmap/CsMapExport.h)]=])
set(_svcore [=[sv_add_library(svcore EXPORT_MACRO SVCORE_EXPORT EXPORT_HEADER svcore/SvCoreExport.h
  LINK featuredb fdoapi PRIVATE_LINK csmap)]=])

scratch_case("allowed links" "ok"
  fdo "${_fdo}" featuredb "${_featuredb}" csmap "${_csmap}" core "${_svcore}")

scratch_case("upward PUBLIC link"
  "featuredb may not link svcore.*lets featuredb link: fdoapi"
  fdo "${_fdo}" csmap "${_csmap}" core "${_svcore}"
  featuredb [=[sv_add_library(featuredb EXPORT_MACRO FEATUREDB_EXPORT
  EXPORT_HEADER featuredb/FeatureDbExport.h LINK fdoapi svcore)]=])

# Added after the library was made, from another folder.
scratch_case("upward PRIVATE link from elsewhere"
  "fdoapi may not link featuredb"
  fdo "${_fdo}" csmap "${_csmap}" featuredb "${_featuredb}"
  core "${_svcore}\ntarget_link_libraries(fdoapi PRIVATE featuredb)")

# Between two libraries on one floor, neither above the other.
scratch_case("sideways link"
  "svdata may not link svcore"
  fdo "${_fdo}" csmap "${_csmap}" featuredb "${_featuredb}" core "${_svcore}"
  svdata [=[sv_add_library(svdata EXPORT_MACRO SVDATA_EXPORT EXPORT_HEADER svdata/SvDataExport.h
  LINK featuredb fdoapi)
target_link_libraries(svdata PRIVATE $<BUILD_INTERFACE:svcore>)]=])

scratch_case("public include path of another library"
  "svdata may not take the headers of svcore \\(include path core/include\\)"
  fdo "${_fdo}" csmap "${_csmap}" featuredb "${_featuredb}" core "${_svcore}"
  svdata [=[sv_add_library(svdata EXPORT_MACRO SVDATA_EXPORT EXPORT_HEADER svdata/SvDataExport.h
  LINK featuredb fdoapi)
target_include_directories(svdata PUBLIC ${CMAKE_SOURCE_DIR}/core/include)]=])

scratch_case("library without a line"
  "svnowhere has no line in the layering table"
  fdo "${_fdo}"
  nowhere [=[sv_add_library(svnowhere EXPORT_MACRO X_EXPORT EXPORT_HEADER x/XExport.h LINK fdoapi)]=])

scratch_case("plain library without a line"
  "rogue \\(in rogue\\) has no line in the layering table"
  fdo "${_fdo}"
  rogue [=[add_library(rogue SHARED src/Scratch.cpp)
target_link_libraries(rogue PRIVATE fdoapi)]=])

# A test program may link its library and what that library may link, no more.
scratch_case("test program beyond its library"
  "csmap_tests \\(a test or benchmark of csmap\\) may not link featuredb"
  fdo "${_fdo}" featuredb "${_featuredb}"
  csmap "${_csmap}\nadd_subdirectory(tests)"
  csmap/tests [=[add_executable(csmap_tests Main.cpp)
target_link_libraries(csmap_tests PRIVATE csmap featuredb)]=])

scratch_case("test program within its library's reach" "ok"
  fdo "${_fdo}" featuredb "${_featuredb}" csmap "${_csmap}"
  core "${_svcore}\nadd_subdirectory(tests)"
  core/tests [=[add_executable(svcore_tests Main.cpp)
target_link_libraries(svcore_tests PRIVATE svcore featuredb fdoapi csmap)]=])

# A line added to the table must itself point downwards.
scratch_case("table line linking upwards"
  "svlater \\(floor 2\\) may link svcore \\(floor 3\\); links go to lower floors only"
  - "sv_layer(svlater 2 svcore)" fdo "${_fdo}")

# include_case(<name> <expected: "ok" or a regular expression of the refusal> <folder> <text> ...)
# A scratch project as above that configures, then the include check over its manifest.
function(include_case name expect)
  if(NOT PYTHON)
    message(SEND_ERROR "${name}: no python3 to run the include check (-DPYTHON=...)")
    return()
  endif()
  scratch_case("${name} (configure)" "ok" ${ARGN})
  execute_process(COMMAND ${PYTHON} ${SV_ROOT}/cmake/tests/IncludeCheck.py
                          ${WORK}/build/LayeringIncludes.json
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  expect_outcome("${name}" "${expect}" "the include check" "${_rc}" "${_out}")
endfunction()

# featuredb's headers reach svmeshbase through svcore's PUBLIC link, but the table does not let
# svmeshbase take them: the include is refused, naming the file, the header and both libraries.
set(_featuredb_row [=[file(WRITE ${CMAKE_CURRENT_SOURCE_DIR}/include/featuredb/Row.h "#pragma once\n")
sv_add_library(featuredb EXPORT_MACRO FEATUREDB_EXPORT
  EXPORT_HEADER featuredb/FeatureDbExport.h LINK fdoapi)]=])
set(_svcore_log [=[file(WRITE ${CMAKE_CURRENT_SOURCE_DIR}/include/svcore/Log.h "#pragma once\n")
sv_add_library(svcore EXPORT_MACRO SVCORE_EXPORT EXPORT_HEADER svcore/SvCoreExport.h
  LINK featuredb fdoapi PRIVATE_LINK csmap)]=])
include_case("header of a library off the line"
  "meshbase/src/Uses.cpp:2: svmeshbase includes \"featuredb/Row.h\", a header of featuredb.*lets svmeshbase take headers of: svcore svcoretypes"
  fdo "${_fdo}" csmap "${_csmap}" featuredb "${_featuredb_row}" core "${_svcore_log}"
  meshbase [=[file(WRITE ${CMAKE_CURRENT_SOURCE_DIR}/src/Uses.cpp
  "#include \"svcore/Log.h\"\n#include \"featuredb/Row.h\"\n")
sv_add_library(svmeshbase EXPORT_MACRO SVMESHBASE_EXPORT
  EXPORT_HEADER svmeshbase/SvMeshbaseExport.h LINK svcore)]=])

include_case("header of a library on the line" "ok"
  fdo "${_fdo}" csmap "${_csmap}" featuredb "${_featuredb_row}" core "${_svcore_log}"
  meshbase [=[file(WRITE ${CMAKE_CURRENT_SOURCE_DIR}/src/Uses.cpp "#include \"svcore/Log.h\"\n")
sv_add_library(svmeshbase EXPORT_MACRO SVMESHBASE_EXPORT
  EXPORT_HEADER svmeshbase/SvMeshbaseExport.h LINK svcore)]=])
