# The build copies data/ into the output folder: with no shared data folder on
# the machine, the application data directory is the executables directory, so
# the programs run from the build tree with the default data.
file(GLOB_RECURSE QV_DATA_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/*)
set(QV_DATA_STAMP ${CMAKE_BINARY_DIR}/data.stamp)
add_custom_command(OUTPUT ${QV_DATA_STAMP}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/data ${QV_BIN_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${QV_DATA_STAMP}
  DEPENDS ${QV_DATA_FILES}
  COMMENT "Copying the application data into ${QV_BIN_DIR}")
add_custom_target(qv_data ALL DEPENDS ${QV_DATA_STAMP})
