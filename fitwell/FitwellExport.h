/* Marks the functions that libFitwell exports; everything else stays hidden. */
#ifndef QUORVA_FITWELL_EXPORT_H
#define QUORVA_FITWELL_EXPORT_H

#define FITWELL_EXPORT __attribute__((visibility("default")))

#endif
