#pragma once

namespace quillmark {

/// Combines lambdas into one visitor for std::visit.
template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Needed by compilers without aggregate deduction (clang before 17).
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace quillmark
