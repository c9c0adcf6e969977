#pragma once

#include <string>

#include "platform/engine/sequence.h"

namespace tessellon {

class BrickServerInterface;

// Asks the backend service whether this release is supported, as every join and every room
// creation does first. Leaves in `failure` the text to show when the answer is no (the
// out-of-date text) or missing (the network text); empty when the version is supported. Run it
// on the component that waits for it; `failure` must outlive it.
Sequence CheckVersion(BrickServerInterface* server, std::string& failure);

}  // namespace tessellon
