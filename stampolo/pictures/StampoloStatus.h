#pragma once

// Status numbers of the picture printing program. 110 is success, as
// everywhere in the product; a document that fails the checks keeps the
// number of the message that reports it (137). A file that cannot be opened
// at all is not called an invalid document: it has a number of its own.
enum StampoloStatus : int {
    kStatusSuccess = 110,
    kStatusNotValidDocument = 137,
    kStatusPictureUndecodable = 203,
    kStatusPictureTooLarge = 204,
    kStatusCannotWriteFile = 205,
    kStatusNotAllFilesAdded = 206,
    kStatusPrinterUnsupported = 207,
    kStatusCannotOpenFile = 208,
};
