# Helpers shared by every library of the project.
include(GenerateExportHeader)
include(GoogleTest)

# sv_add_library(<target> EXPORT_MACRO <MACRO> EXPORT_HEADER <include-relative path>
#                [LINK <libs...>] [PRIVATE_LINK <libs...>])
# Sources are every .cpp/.c under src/ and headers under include/; a new file
# needs no edit here (CONFIGURE_DEPENDS re-globs on build).
function(sv_add_library target)
  cmake_parse_arguments(ARG "" "EXPORT_MACRO;EXPORT_HEADER" "LINK;PRIVATE_LINK" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  file(GLOB_RECURSE _hdrs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h)
  add_library(${target} SHARED ${_srcs} ${_hdrs})
  target_include_directories(${target}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_BINARY_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  generate_export_header(${target}
    BASE_NAME ${target}
    EXPORT_MACRO_NAME ${ARG_EXPORT_MACRO}
    EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/include/${ARG_EXPORT_HEADER})
  if(ARG_LINK)
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
  endif()
  if(ARG_PRIVATE_LINK)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_LINK})
  endif()
endfunction()

# sv_add_tests(<target> LINK <libs...>): one GoogleTest program from every
# .cpp directly under the calling folder, registered with CTest. The helpers
# every test program shares ("svtest/...") are headers under tests/support.
function(sv_add_tests target)
  cmake_parse_arguments(ARG "" "" "LINK;ENV" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${_srcs})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    SV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    SV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  # The environment goes through `env` as a launcher: a list in the ENVIRONMENT
  # property would be split apart on its way through gtest_discover_tests.
  # llvmpipe without its own thread pool: GL tests already run side by side, and
  # LeakSanitizer copes badly with the driver's threads at exit.
  set(_env env QT_QPA_PLATFORM=offscreen EGL_PLATFORM=surfaceless LP_NUM_THREADS=0 ${ARG_ENV})
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${_env}")
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()
