/* libFitwell: the station's driver installer, for the product's installation
 * program. Load the library by name (dlopen "libFitwell.so") and look the two
 * functions up with dlsym; both take and return plain C types. */
#ifndef QUORVA_FITWELL_H
#define QUORVA_FITWELL_H

#include "FitwellExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Installs the station's udev rules file (rulesFile, a regular file, or a
 * link to one, whose name ends in ".rules") and applies it to every connected
 * station. Returns 0 when done, -42 when the rules are installed but take
 * effect only after a restart or a replug, -1 (with a message) when no path is
 * given and -2 (with a message) when the rules cannot be installed, at once
 * for a FIFO, a device or a folder. Messages go to standard error. */
FITWELL_EXPORT int InstallDriver(const char* rulesFile);

/* Creates the program's shared data folder (Tollwick/Quorva below the shared
 * data folder) and lets members of the group "users" read, create and change
 * files in it and in every folder created in it later. Returns 0 when done,
 * -1 when the shared data folder cannot be made and -2 when the folder's
 * access lists cannot be read or written, or when Tollwick or Tollwick/Quorva
 * is not a real folder (a symbolic link or a file stands in its place; what
 * it leads to is left alone). Prints nothing. */
FITWELL_EXPORT int UpdateTollwickAcl(void);

#ifdef __cplusplus
}
#endif

#endif
