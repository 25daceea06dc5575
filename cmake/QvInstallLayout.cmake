# Where an installation puts things, relative to its prefix. The programs find
# their libraries through a relative RPATH and their shared files relative to
# the libraries, so an installed tree works under any prefix and can be moved.
#   bin/             the programs
#   lib/quorva/      the program's own shared libraries (private: their names
#                    are not the system's)
#   libexec/quorva/  the data folder set-up, run by the package and by
#                    administrators, not by users
#   share/quorva/    the default data ("data") and the trusted update keys
#                    ("trusted-keys")
set(QV_INSTALL_BIN_DIR bin)
set(QV_INSTALL_LIB_DIR lib/quorva)
set(QV_INSTALL_LIBEXEC_DIR libexec/quorva)
set(QV_INSTALL_SHARE_DIR share/quorva)
file(RELATIVE_PATH QV_INSTALL_SHARE_FROM_LIBRARIES
  /prefix/${QV_INSTALL_LIB_DIR} /prefix/${QV_INSTALL_SHARE_DIR})
file(RELATIVE_PATH QV_INSTALL_LIB_FROM_BIN /prefix/${QV_INSTALL_BIN_DIR} /prefix/${QV_INSTALL_LIB_DIR})
file(RELATIVE_PATH QV_INSTALL_LIB_FROM_LIBEXEC /prefix/${QV_INSTALL_LIBEXEC_DIR} /prefix/${QV_INSTALL_LIB_DIR})
