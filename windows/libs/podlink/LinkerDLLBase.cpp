#include "podlink/LinkerDLLBase.h"

LinkerDLLBase::~LinkerDLLBase() = default;
