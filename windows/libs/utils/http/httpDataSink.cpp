#include "utils/http/httpDataSink.h"

// Defined here so that the class's type information lives in the library.
httpDataSink::~httpDataSink() = default;
