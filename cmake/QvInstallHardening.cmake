# The hardening a Debian system expects of what it installs: the compiler and
# linker flags that dpkg-buildflags gives (stack protector, fortified libc
# calls, read-only relocations bound at start-up; PIE is the compiler's
# default). They apply to every program and library of the tree, so that the
# tests run the code the package ships. On by default where dpkg-buildflags is
# found, except in builds that do not make a package: Debug (fortified calls
# need optimisation), the sanitizer and the fuzz builds.
find_program(QV_DPKG_BUILDFLAGS_COMMAND dpkg-buildflags)
set(qv_hardening_default OFF)
if(QV_DPKG_BUILDFLAGS_COMMAND AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug"
   AND NOT QV_SANITIZE AND NOT QV_TSAN AND NOT QV_FUZZ)
  set(qv_hardening_default ON)
endif()
option(QV_DPKG_BUILDFLAGS "Build with the hardening flags of dpkg-buildflags" ${qv_hardening_default})

# qv_dpkg_buildflag(FLAG OUT): the flags dpkg-buildflags gives for FLAG, less
# the optimisation and debug information that the build type decides, and
# less the file-name maps of reproducible builds (they name the folder cmake
# runs in and would keep ccache from sharing objects between checkouts).
function(qv_dpkg_buildflag flag out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
            ${QV_DPKG_BUILDFLAGS_COMMAND} --get ${flag}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${flag} failed (${result})")
  endif()
  separate_arguments(value UNIX_COMMAND "${value}")
  list(FILTER value EXCLUDE REGEX "^(-g|-O[0-9s]?|-f(file|debug)-prefix-map=.*)$")
  list(JOIN value " " value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

if(QV_DPKG_BUILDFLAGS)
  if(NOT QV_DPKG_BUILDFLAGS_COMMAND)
    message(FATAL_ERROR "QV_DPKG_BUILDFLAGS needs dpkg-buildflags (package dpkg-dev)")
  endif()
  qv_dpkg_buildflag(CPPFLAGS cppflags)
  qv_dpkg_buildflag(CFLAGS cflags)
  qv_dpkg_buildflag(CXXFLAGS cxxflags)
  qv_dpkg_buildflag(LDFLAGS ldflags)
  string(APPEND CMAKE_C_FLAGS " ${cppflags} ${cflags}")
  string(APPEND CMAKE_CXX_FLAGS " ${cppflags} ${cxxflags}")
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${ldflags}")
  endforeach()
  message(STATUS "Hardening flags of dpkg-buildflags: ${cppflags} ${cxxflags} / ${ldflags}")
endif()
