#pragma once

namespace tovrin {

// Creates the application, shows the start-up gate and runs the event loop.
int runTovrin(int argc, char **argv);

} // namespace tovrin
