# Shared helpers for every target of the project.

# Warnings are on for all our own code.
function(qv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local -Wno-unused-parameter)
  if(QV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Gives a program or shared library its version record: a small string table in
# the ELF section ".qv_version" that GetFileVersionString reads back from the
# file. Keys follow the "<language+codepage>/<name>" form.
function(qv_version_record target description)
  set(QV_VERSION_TARGET ${target})
  set(QV_VERSION_DESCRIPTION "${description}")
  set(QV_VERSION_COMMAS "${PROJECT_VERSION_MAJOR}, ${PROJECT_VERSION_MINOR}, ${PROJECT_VERSION_PATCH}, ${PROJECT_VERSION_TWEAK}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_record.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_record.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# A program or shared library of the product: warnings, version record.
function(qv_product_target target description)
  qv_warnings(${target})
  qv_version_record(${target} "${description}")
endfunction()

# A GoogleTest executable registered with CTest. Tests run with a private
# shared data folder so that they never touch the machine's.
#   qv_test(NAME name SOURCES ... LIBS ... [LABELS ...])
function(qv_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  qv_warnings(${T_NAME})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set_target_properties(${T_NAME} PROPERTIES BUILD_RPATH "${QV_BIN_DIR}")
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QV_BIN_DIR="${QV_BIN_DIR}")
  set(properties ENVIRONMENT "QV_COMMON_APPDATA=${CMAKE_BINARY_DIR}/test-appdata")
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

include(GoogleTest)
