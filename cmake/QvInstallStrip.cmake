# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the tree it is about to package,
# after the install has stripped the programs and libraries: removes the
# sections that nothing reads at run time, the compiler's .comment and the
# .note section, as Debian's own packaging does. The build id stays.
file(GLOB_RECURSE qv_installed LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file ${qv_installed})
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  # Only ELF files: the first four bytes are 7F 'E' 'L' 'F'.
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_QV_STRIP}" --remove-section=.comment --remove-section=.note "${file}"
    RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip ${file}: ${error}")
  endif()
endforeach()
