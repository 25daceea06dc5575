#pragma once

// Whether a run may use the network. Webless mode keeps the version check and
// the diagnostics' connection test off the web.
enum class WebUse { Allowed, None };
