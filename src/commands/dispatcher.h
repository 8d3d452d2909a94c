#pragma once
// Recognises the program's commands, runs the three cheap local ones on the
// calling (main) thread and every other one as its own task on a worker.
#include <span>
#include <string_view>

#include "commands/app_state.h"
#include "commands/command.h"

namespace sormavine {

enum class CommandMode { Sync, Async };

struct CommandSpec {
    std::string_view name;
    CommandMode mode;
    CommandOutcome (*handler)(AppState&, const CommandCall&);
    // The keys of the call's arguments that the command reads.
    std::span<const std::string_view> arguments{};
};

// The whole table, in the order of the command catalogue.
std::span<const CommandSpec> command_table();
const CommandSpec* find_command(std::string_view name);

// Returns false when the name is not a command; the caller then refuses the
// call. Otherwise the call's reply is sent exactly once, now (sync) or when
// its task ends (async).
bool dispatch_command(AppState& state, CommandCall call);

// The refusal text for a name that is not a command.
std::string command_not_found_text(std::string_view name);

// Runs a handler and turns anything that escapes it into an error reply.
CommandReply run_command(const CommandSpec& spec, AppState& state, const CommandCall& call);

}  // namespace sormavine
