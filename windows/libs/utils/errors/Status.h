#pragma once

// Every status number the program reports, once, named after its id in the
// error catalogue (data/control/errors.xml): "image-header-cut-short" is
// Status::ImageHeaderCutShort. Operations return Success when they completed
// and Stopped when a shutdown or cancel ended them; every other number is an
// error with the catalogue's wording. Code compares with these names, never
// with bare numbers.
//
// QV_STATUS_LIST(X) calls X(Name, number, "catalogue-id") for every entry,
// in increasing order; the catalogue test walks it to check that the list and
// the shipped catalogue agree.
#define QV_STATUS_LIST(X)                                                                                              \
    X(Success, 110, "success")                                         /* the operation completed */                   \
    X(ImageHeaderCutShort, 111, "image-header-cut-short")              /* ZPK2: the file ends inside a header */       \
    X(ImageDescriptionCutShort, 112, "image-description-cut-short")    /* ZPK2: inside the description */              \
    X(ImageRecordFieldsCutShort, 114, "image-record-fields-cut-short") /* ZPK1: inside a hex field */                  \
    X(ImageRecordInvalid, 115, "image-record-invalid")                 /* a record no cartridge can hold */            \
    X(ImageDataCutShort, 116, "image-data-cut-short")                  /* the file ends inside a record's data */      \
    X(ImageMagicCutShort, 117, "image-magic-cut-short")                /* fewer than 8 bytes where a magic belongs */  \
    X(NotAnImage, 118, "not-an-image")                                 /* the magic is not a ZPK magic */              \
    X(ImageWriteShort, 119, "image-write-short")                       /* a short write of a ZPK1 file */              \
    X(ScriptFirstLineInvalid, 120, "script-first-line-invalid")        /* content script line 1 */                     \
    X(ScriptUnreadable, 121, "script-unreadable")                      /* the content script cannot be read */         \
    X(DescriptorFileUnopenable, 122, "descriptor-file-unopenable")     /* a flash descriptor file */                   \
    X(DescriptorXmlError, 123, "descriptor-xml-error")                 /* a flash descriptor's XML is broken */        \
    X(FileWriteShortOrXmlMalformed, 127, "file-write-short-or-xml-malformed") /* short write, bad XML */               \
    X(DiagAddressNotInPage, 128, "diag-address-not-in-page")                  /* diagnostics: address in no page */    \
    X(NotSupported, 129, "not-supported")                    /* the station cannot do it (callers go on) */            \
    X(UnexpectedError, 130, "unexpected-error")              /* catch-all; also work missing from a build */           \
    X(DiagBlankCheckNotRun, 131, "diag-blank-check-not-run") /* diagnostics: page blank check */                       \
    X(SettingMissing, 132, "setting-missing")                /* a key is not in the settings */                        \
    X(AddressOutOfRange, 133, "address-out-of-range")        /* a transfer outside the cartridge's chips */            \
    X(UploadPostFailed, 134, "upload-post-failed")           /* assessment upload: the POST failed */                  \
    X(ScriptMissingOrUnknownKind, 136, "script-missing-or-unknown-kind") /* no script, or its kind */                  \
    X(FetchOrFileCreateFailed, 137, "fetch-or-file-create-failed")       /* a GET, or a file not created */            \
    X(ImageFileUnopenable, 138, "image-file-unopenable")                 /* an image file cannot be opened */          \
    X(DiagSetupFailed, 139, "diag-setup-failed")                         /* diagnostics could not start */             \
    X(DiagPageEraseFailed, 148, "diag-page-erase-failed")                /* diagnostics: a page did not erase */       \
    X(DiagPageChecksumMismatch, 149, "diag-page-checksum-mismatch")      /* diagnostics: page checksum */              \
    X(DiagPageZeroNotBlank, 150, "diag-page-zero-not-blank")             /* diagnostics: page 0 not erased */          \
    X(DiagAddressBusFailed, 151, "diag-address-bus-failed")              /* diagnostics: address bus test */           \
    X(DiagPatternEraseFailedFirstPhase, 152, "diag-pattern-erase-failed-first-phase")                                  \
    X(DiagPatternEraseFailedSecondPhase, 153, "diag-pattern-erase-failed-second-phase")                                \
    X(DiagPatternMismatchFirstPhase, 154, "diag-pattern-mismatch-first-phase")                                         \
    X(DiagPatternMismatchSecondPhase, 155, "diag-pattern-mismatch-second-phase")                                       \
    X(DiagBlockMismatch, 156, "diag-block-mismatch")                  /* diagnostics: a block read back differs */     \
    X(VerifyMismatch, 157, "verify-mismatch")                         /* the cartridge differs from the image */       \
    X(BufferTooSmall, 158, "buffer-too-small")                        /* a setting does not fit the caller's buffer */ \
    X(DiagWalkingZeroesMismatch, 159, "diag-walking-zeroes-mismatch") /* diagnostics: data bus */                      \
    X(StreamNeedsMoreData, 160, "stream-needs-more-data")             /* stream parser inside; never leaves it */      \
    X(CartridgeRemoved, 161, "cartridge-removed")                     /* the cartridge check found the slot empty */   \
    X(LowPower, 162, "low-power")                                     /* the cartridge check found low power */        \
    X(CartridgeCheckNoAnswer, 163, "cartridge-check-no-answer")       /* the presence query failed */                  \
    X(NoCartridge, 164, "no-cartridge")                               /* no cartridge when the station was opened */   \
    X(DiagSectorTooLarge, 165, "diag-sector-too-large")               /* diagnostics: descriptor page too large */     \
    X(DiagSectorTooSmall, 166, "diag-sector-too-small")               /* diagnostics: descriptor page too small */     \
    X(DiagSectorOverlap, 167, "diag-sector-overlap")                  /* diagnostics: descriptor pages overlap */      \
    X(DiagNoCartridge, 168, "diag-no-cartridge")                      /* diagnostics: the slot is empty */             \
    X(DiagNotBlank, 169, "diag-not-blank")                            /* diagnostics: a page not blank after erase */  \
    X(PowerWorstResetFailed, 170, "power-worst-reset-failed")         /* opening: worst-ever power reset */            \
    X(PowerThresholdFailed, 171, "power-threshold-failed")            /* opening: low power threshold */               \
    X(PowerDetectionStateResetFailed, 172, "power-detection-state-reset-failed") /* opening */                         \
    X(PowerDetectionStateArmFailed, 173, "power-detection-state-arm-failed")     /* opening */                         \
    X(DiagCrcMismatch, 174, "diag-crc-mismatch")                              /* diagnostics: CRC of a random block */ \
    X(CartridgeContentNotRecognised, 175, "cartridge-content-not-recognised") /* no valid RIB */                       \
    X(PlayLogEmpty, 176, "play-log-empty")                       /* assessment upload: the log is empty */             \
    X(ContentTooBig, 177, "content-too-big")                     /* web content larger than the cartridge */           \
    X(ToyKeepsNoLog, 178, "toy-keeps-no-log")                    /* assessment upload: no log on this toy */           \
    X(UploadRecordsRefused, 179, "upload-records-refused")       /* server: "upload_records" */                        \
    X(UploadFamilyProblem, 180, "upload-family-problem")         /* server: "upload_family" */                         \
    X(UploadNoUser, 181, "upload-no-user")                       /* server: "upload_nouser" */                         \
    X(UploadToyNotRecognised, 182, "upload-toy-not-recognised")  /* server: "upload_badtoy" */                         \
    X(UploadLogRefused, 183, "upload-log-refused")               /* server: "upload_log" */                            \
    X(UploadUnexpectedAnswer, 184, "upload-unexpected-answer")   /* server: an unknown answer */                       \
    X(UploadAddressRefused, 185, "upload-address-refused")       /* upload: not the script's server */                 \
    X(LinkNotOpen, 190, "link-not-open")                         /* device library: the link is not open */            \
    X(LinkTimeout, 191, "link-timeout")                          /* device library: no answer in time */               \
    X(LinkLost, 192, "link-lost")                                /* device library: the line or socket failed */       \
    X(LinkBadAnswer, 193, "link-bad-answer")                     /* device library: the answer does not fit */         \
    X(StationRefusedRequest, 194, "station-refused-request")     /* the station refused the arguments */               \
    X(CartridgeProgramFailed, 195, "cartridge-program-failed")   /* the chip did not take the data */                  \
    X(CartridgeEraseFailed, 196, "cartridge-erase-failed")       /* the chip did not finish an erase */                \
    X(StationSequenceMissing, 197, "station-sequence-missing")   /* a sequence or chip select missing */               \
    X(StationSlotEmpty, 198, "station-slot-empty")               /* the station found the slot empty */                \
    X(CartridgeNotPowered, 199, "cartridge-not-powered")         /* the cartridge supply is off */                     \
    X(StationNotFound, 215, "station-not-found")                 /* device library: no station on any port */          \
    X(SerialPortNotPermitted, 216, "serial-port-not-permitted")  /* a serial port the user may not open */             \
    X(StationInUse, 217, "station-in-use")                       /* the USB station is another program's */            \
    X(NoStation, 220, "no-station")                              /* no station found on USB or serial */               \
    X(CartridgeChipUnknown, 221, "cartridge-chip-unknown")       /* no flash descriptor fits the chip */               \
    X(SettingsFileUnavailable, 222, "settings-file-unavailable") /* a settings file cannot be opened */                \
    X(UpdateNotChecked, 230, "update-not-checked")               /* web update: no web (/noweb) or no address */       \
    X(UpdateUnreachable, 231, "update-unreachable")              /* web update: a document or file not fetched */      \
    X(UpdateSignatureRefused, 232, "update-signature-refused")   /* web update: manifest unsigned or badly signed */   \
    X(UpdateFileRefused, 233, "update-file-refused")             /* web update: a file's name, size, hash or kind */   \
    X(UpdateFileUnwritable, 234, "update-file-unwritable")       /* web update: a file could not be written */         \
    X(UpdateRequired, 235, "update-required")                    /* a newer version must be installed first */         \
    X(Stopped, 240, "stopped")                                   /* a shutdown or cancel; never shown */               \
    X(EchoMismatch, 247, "echo-mismatch")                        /* serial set-up: the echo test failed */

namespace Status {

#define QV_STATUS_CONSTANT(name, number, id) inline constexpr int name = number;
QV_STATUS_LIST(QV_STATUS_CONSTANT)
#undef QV_STATUS_CONSTANT

} // namespace Status
