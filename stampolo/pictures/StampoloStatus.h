#pragma once

// Status numbers of the picture printing program. 110 is success, as
// everywhere in the product; a few failures keep the number of the message
// that reports them so that the caller can show it directly.
enum StampoloStatus : int {
  kStatusSuccess = 110,
  kStatusAlignmentNotSaved = 135,
  kStatusNotValidDocument = 137,
  kStatusCannotOpenFile = 201,
  kStatusNoSuchPicture = 202,
  kStatusPictureUndecodable = 203,
  kStatusPictureTooLarge = 204,
  kStatusCannotWriteFile = 205,
  kStatusNotAllFilesAdded = 206,
  kStatusPrinterUnsupported = 207,
  kStatusPrinterNotFound = 208,
};
