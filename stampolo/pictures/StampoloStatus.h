#pragma once

// Status numbers of the picture printing program. 110 is success, as
// everywhere in the product; a document that fails the checks keeps the
// number of the message that reports it (137).
enum StampoloStatus : int {
    kStatusSuccess = 110,
    kStatusNotValidDocument = 137,
    kStatusPictureUndecodable = 203,
    kStatusPictureTooLarge = 204,
    kStatusCannotWriteFile = 205,
    kStatusNotAllFilesAdded = 206,
    kStatusPrinterUnsupported = 207,
};
