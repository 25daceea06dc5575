/*
 * Builds the abstract task's thread under the name "Engine", at normal priority.
 */
#include "engine/core/EngineTask.h"

EngineTask::EngineTask() : CThreadingObject(nullptr, const_cast<char*>("Engine"), normalPriority) {}

EngineTask::~EngineTask() = default;
