// Whether the one who asked for a piece of work still waits for it: the
// server raises a request's signal when its client has gone, and the work
// done for the request looks at it between its steps.
#pragma once

#include <atomic>
#include <memory>
#include <stdexcept>

namespace velmora {

// Thrown by work that stops because its signal was raised.
class Cancelled : public std::runtime_error {
 public:
  Cancelled() : std::runtime_error("pedido cancelado") {}
};

// A signal shared by its copies: raised once, by any of them, from any
// thread, and seen by all. Cheap to copy.
class CancelSignal {
 public:
  CancelSignal() : raised_(std::make_shared<std::atomic<bool>>(false)) {}

  void raise() const { raised_->store(true, std::memory_order_relaxed); }
  bool raised() const { return raised_->load(std::memory_order_relaxed); }
  // Throws Cancelled once raised.
  void check() const {
    if (raised()) throw Cancelled();
  }

  // The signal of the work that the calling thread does while the scope
  // lives, for code deep below the one that holds it (the split's archive,
  // which libzip writes through callbacks). Scopes nest.
  class Scope {
   public:
    explicit Scope(const CancelSignal& signal);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    const CancelSignal* previous_;
  };

  // Whether the calling thread's current signal is raised; false outside
  // any scope.
  static bool current_raised();

 private:
  std::shared_ptr<std::atomic<bool>> raised_;
};

}  // namespace velmora
