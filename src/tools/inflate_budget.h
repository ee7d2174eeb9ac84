// What decoding the streams of PDFs may hold at once: a few kilobytes of
// Flate data can inflate to gigabytes, and qpdf gathers the whole of an object
// or cross-reference stream in memory before it reads it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

namespace velmora::tools {

// A decode that could never fit its budget, or found every other decode that
// could make room waiting too.
class InflateLimitExceeded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Inflated bytes held by decodes in progress: at most `capacity` by all of them
// together, and at most `request_capacity` by the decodes of one request. A
// decode holds what it has handed on until it ends. A decode that needs more
// than is free waits while another decode that holds bytes of the same budget
// is still running (it will end and release them); when none is, or when its
// own bytes alone pass the request's share, it fails. So nothing waits for
// ever, and a bomb fails at its share without starving the files beside it.
// Safe to use from any thread.
class InflateBudget {
 public:
  InflateBudget(std::uint64_t capacity, std::uint64_t request_capacity);
  InflateBudget(const InflateBudget&) = delete;
  InflateBudget& operator=(const InflateBudget&) = delete;

  // The decodes of one request, which share its part of the budget. Must
  // outlive every Decode made for it.
  class Request {
   public:
    explicit Request(InflateBudget& budget) : budget_(budget) {}
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    InflateBudget& budget() const { return budget_; }

    // The request whose decodes the calling thread makes, while the scope
    // lives; none outside any scope.
    static Request* current();
    class Scope {
     public:
      explicit Scope(Request* request);
      ~Scope();
      Scope(const Scope&) = delete;
      Scope& operator=(const Scope&) = delete;

     private:
      Request* previous_;
    };

   private:
    friend class InflateBudget;
    InflateBudget& budget_;
    std::uint64_t held_ = 0;  // guarded by the budget's mutex_
    int running_ = 0;         // decodes holding bytes and not waiting; ditto
  };

  // One stream's decode, from construction to destruction. Without a request
  // it is a request of its own.
  class Decode {
   public:
    Decode(InflateBudget& budget, Request* request);
    ~Decode();
    Decode(const Decode&) = delete;
    Decode& operator=(const Decode&) = delete;

    // Holds `bytes` more, waiting for them as above. Throws
    // InflateLimitExceeded when they cannot be had; the decode then holds
    // nothing and fails every later call, and the calling thread's refusals()
    // count goes up.
    void hold(std::uint64_t bytes);

   private:
    void release_locked();

    InflateBudget& budget_;
    Request own_;
    Request& request_;
    std::uint64_t held_ = 0;
    bool running_ = false;
    bool failed_ = false;
  };

  // How many decodes have failed on the calling thread since it started:
  // qpdf takes a failed decode for damaged data and goes on, so whoever must
  // refuse the file compares this before and after.
  static std::uint64_t refusals();

  std::uint64_t held() const;

 private:
  const std::uint64_t capacity_;
  const std::uint64_t request_capacity_;
  mutable std::mutex mutex_;  // guards held_, running_ and every Request's counts
  std::condition_variable released_;
  std::uint64_t held_ = 0;
  int running_ = 0;
};

// The text of an InflateLimitExceeded, for the tools' console lines.
std::string inflate_limit_text(std::uint64_t request_capacity);

}  // namespace velmora::tools
