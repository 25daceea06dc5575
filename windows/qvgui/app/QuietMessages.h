#pragma once

// A quiet run's standard error carries its own error line only: what Qt has
// to say (notices about the session, fonts, the platform) goes into the
// shared log once there is one and is left out before it. Critical and fatal
// messages still go to standard error.
class QuietMessages {
public:
    // Takes Qt's messages for the rest of the run.
    static void Install();
};
