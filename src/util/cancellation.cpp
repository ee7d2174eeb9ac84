/*
 * Each thread points at its innermost scope's signal without copying it, so that signal must
 * outlive the scope, and scopes must end innermost first.
 */
#include "util/cancellation.h"

namespace velmora {
namespace {

thread_local const CancelSignal* current_signal = nullptr;

}  // namespace

CancelSignal::Scope::Scope(const CancelSignal& signal) : previous_(current_signal) {
  current_signal = &signal;
}

CancelSignal::Scope::~Scope() { current_signal = previous_; }

bool CancelSignal::current_raised() {
  return current_signal != nullptr && current_signal->raised();
}

}  // namespace velmora
