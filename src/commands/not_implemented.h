#pragma once
#include "commands/command.h"
#include "error/messages.h"

namespace sormavine {

// The answer of a command whose body this version does not have yet.
inline CommandOutcome not_implemented() {
    return reject(CommandError::of(errors::kNotImplemented));
}

}  // namespace sormavine
