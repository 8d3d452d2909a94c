#pragma once
// Turns a command body into a dispatcher handler: the call's arguments are
// decoded by the body's own parameter types, under the keys the table names,
// in order; the first one that does not decode refuses the call before the
// body runs.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "commands/app_state.h"
#include "commands/args.h"
#include "commands/command.h"

namespace sormavine {

namespace adapter_detail {

template <typename Body>
struct BodyParams;
template <typename... P>
struct BodyParams<CommandOutcome (*)(AppState&, P...)> {
    using Values = std::tuple<std::remove_cvref_t<P>...>;
    static constexpr std::size_t kCount = sizeof...(P);
};

template <auto Body, std::size_t... I>
CommandOutcome decode_and_run(AppState& state, const CommandCall& call,
                              std::span<const std::string_view> keys, std::index_sequence<I...>) {
    using Values = typename BodyParams<decltype(Body)>::Values;
    if constexpr (sizeof...(I) == 0) {
        return Body(state);
    } else {
    Args args(call.name, call.args);
    std::tuple<std::optional<std::tuple_element_t<I, Values>>...> values;
    std::optional<ArgumentRefusal> refusal;
    auto decode_one = [&]<std::size_t J>() {
        if (refusal) return;
        auto decoded = args.template get<std::tuple_element_t<J, Values>>(keys[J]);
        if (decoded) {
            std::get<J>(values).emplace(std::move(*decoded));
        } else {
            refusal = refuse_argument(keys[J], call.name, decoded.error());
        }
    };
    (decode_one.template operator()<I>(), ...);
    if (refusal) return reject(std::move(*refusal));
    return Body(state, std::move(*std::get<I>(values))...);
    }
}

}  // namespace adapter_detail

template <FixedName... Keys>
inline constexpr std::array<std::string_view, sizeof...(Keys)> kArgumentKeys{Keys.view()...};

template <auto Body, FixedName... Keys>
CommandOutcome adapt_body(AppState& state, const CommandCall& call) {
    constexpr std::size_t count = sizeof...(Keys);
    static_assert(adapter_detail::BodyParams<decltype(Body)>::kCount == count,
                  "name one argument key for each parameter of the body after AppState&");
    return adapter_detail::decode_and_run<Body>(state, call, kArgumentKeys<Keys...>, std::make_index_sequence<count>{});
}

// One row of the command table for a body `CommandOutcome f(AppState&, A...)`
// whose arguments the page sends under `Keys`.
template <auto Body, FixedName... Keys>
constexpr CommandSpec command(std::string_view name, CommandMode mode = CommandMode::Async) {
    return CommandSpec{name, mode, &adapt_body<Body, Keys...>, kArgumentKeys<Keys...>};
}

}  // namespace sormavine
